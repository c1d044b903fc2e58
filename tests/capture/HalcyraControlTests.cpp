/*
 * Drives the pin's control methods directly and reads its public fields, to fix what a call
 * changes and what a refused call leaves alone. A test sets up the device library through
 * environment settings, connects where the agreed buffer matters, calls the method and compares
 * the state; the tables pair an input with its expected result. Order counts: the settings come
 * before AttachDevice, and SetFormat takes a new type only while the pin does not stream.
 */
#include "CaptureFixture.h"

#include <cmath>
#include <limits>

namespace {

// The caller must know that the format block holds a wave format; nothing here checks formattype
// or cbFormat.
const WAVEFORMATEX& Wave(const AM_MEDIA_TYPE& type) { return *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat); }

void MakeVideoType(CMediaTypeRecord* type) {
    ClearMediaType(type);
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = FORMAT_VideoInfo;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->ReserveFormat(sizeof(VIDEOINFOHEADER)));
    *info = {};
}

TEST_F(CaptureTest, EnableCaptureAndSetSilenceStoreTheirSwitches) {
    EXPECT_FALSE(pin->CaptureEnabled);
    // A value other than 0 or 1 still switches capture on, whereas SilenceOn keeps the value
    // itself, here 0x81.
    EXPECT_EQ(pin->EnableCapture(0x40), S_OK);
    EXPECT_TRUE(pin->CaptureEnabled);
    EXPECT_EQ(pin->EnableCapture(0), S_OK);
    EXPECT_FALSE(pin->CaptureEnabled);
    EXPECT_EQ(pin->SetSilence(0x81), S_OK);
    EXPECT_EQ(pin->SilenceOn, 0x81u);
    // Setting the switch leaves the count and the limit alone.
    pin->SilenceCount = 5;
    pin->SilenceLimit = 3;
    EXPECT_EQ(pin->SetSilence(0), S_OK);
    EXPECT_EQ(pin->SilenceOn, 0u);
    EXPECT_EQ(pin->SilenceCount, 5u);
    EXPECT_EQ(pin->SilenceLimit, 3u);
}

TEST_F(CaptureTest, AttachDeviceOpensOneDeviceForTheLifeOfThePin) {
    UseCounterSignal();
    EXPECT_EQ(pin->AttachDevice(0), E_INVALIDARG);
    EXPECT_EQ(pin->Device.get(), nullptr);
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    IRecordingDevice* const first = pin->Device.get();
    ASSERT_NE(first, nullptr);
    UINT32 state = VN_STATE_CLOSED;
    EXPECT_EQ(first->GetState(&state), S_OK);
    EXPECT_EQ(state, VN_STATE_RUNNING);
    // A second attachment fails while a device is held, even for the same source; 0 is refused
    // before that is looked at, hence E_INVALIDARG and not E_FAIL on the next line.
    EXPECT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), E_FAIL);
    EXPECT_EQ(pin->AttachDevice(0), E_INVALIDARG);
    EXPECT_EQ(pin->Device.get(), first);
}

struct OpenFailureCase {
    const char* name;
    const wchar_t* sampleRate;  // the library's setting
    DWORD openValue;
};

class AttachFailureTest : public CaptureTest, public testing::WithParamInterface<OpenFailureCase> {
protected:
    // The settings are environment variables of the whole process, so a bad rate left behind would
    // reach the tests that follow.
    void TearDown() override {
        UseCounterSignal();
        CaptureTest::TearDown();
    }
};

TEST_P(AttachFailureTest, ADeviceThatDoesNotOpenIsReleasedAndReported) {
    const OpenFailureCase& c = GetParam();
    UseCounterSignal();
    SetEnvironmentVariableW(VN_ENV_SAMPLE_RATE, c.sampleRate);
    // These values pass the argument check, so the library is asked and the open fails; the pin
    // must not keep the device object, or the later attachment would be refused with E_FAIL.
    EXPECT_EQ(pin->AttachDevice(c.openValue), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(pin->Device.get(), nullptr);
    ASSERT_EQ(pin->EnableCapture(1), S_OK);
    Connect();
    EXPECT_EQ(pin->Active(), S_FALSE);

    // A later attachment may try again.
    UseCounterSignal();
    EXPECT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    EXPECT_NE(pin->Device.get(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, AttachFailureTest, testing::Values(
    OpenFailureCase{"UnknownSource", L"48000", 5},
    OpenFailureCase{"NoSuchDevice", L"48000", VN_SOURCE_DEVICE(0xFF)},
    OpenFailureCase{"BadSetting", L"5", VN_SOURCE_TEST_SIGNAL}),
    CaseName());

struct DurationCase {
    const char* name;
    bool connected;
    DWORD sampleRate;  // the format set after the connection, without a reconnection
    double seconds;
    DWORD limit;
};

class SilenceDurationTest : public CaptureTest, public testing::WithParamInterface<DurationCase> {};

// The limit is the duration's bytes divided by the buffer size, rounded down, plus 1. Half a
// second at 192000 bytes per second is 96000 bytes, or 10 buffers of 9600, so 11; at 96000 Hz over
// the same agreed buffer it is 20 buffers, so 21. Without an agreed buffer the size grows with the
// format, to 19200, and the answer is 11 again.
TEST_P(SilenceDurationTest, CountsWholeBuffersPlusOne) {
    const DurationCase& c = GetParam();
    if (c.connected) {
        Connect();
        ASSERT_EQ(pin->Format.BufferBytes, 9600u);
    }
    CMediaTypeRecord type;
    MakePcmType(&type, c.sampleRate, 2, 16);
    ASSERT_EQ(pin->SetFormat(&type), S_OK);
    EXPECT_EQ(pin->SetSilenceDuration(c.seconds), S_OK);
    EXPECT_EQ(pin->SilenceLimit, c.limit);
    EXPECT_EQ(pin->SilenceOn, 0u);
}

// The last row stays just below what 32 bits hold: 22369.5 seconds make 4294944000 bytes, which is
// 447390 buffers.
INSTANTIATE_TEST_SUITE_P(Table, SilenceDurationTest, testing::Values(
    DurationCase{"HalfASecond", true, 48000, 0.5, 11},
    DurationCase{"Zero", true, 48000, 0.0, 1},
    DurationCase{"NegativeZero", true, 48000, -0.0, 1},
    // The agreed buffer counts, not the one the new format would ask for.
    DurationCase{"AgreedBufferAfterAFormatChange", true, 96000, 0.5, 21},
    // Before an allocator was agreed: the buffer the current format would ask for.
    DurationCase{"NoAllocatorYet", false, 48000, 0.5, 11},
    DurationCase{"NoAllocatorYetOtherFormat", false, 96000, 0.5, 11},
    DurationCase{"NearlyAllThatFits", true, 48000, 22369.5, 447391}),
    CaseName());

struct BadDurationCase {
    const char* name;
    double seconds;
    DWORD sampleRate;
    WORD bitsPerSample;
    HRESULT result;
};

class BadSilenceDurationTest : public CaptureTest, public testing::WithParamInterface<BadDurationCase> {};

TEST_P(BadSilenceDurationTest, IsRefusedAndChangesNothing) {
    const BadDurationCase& c = GetParam();
    CMediaTypeRecord type;
    MakePcmType(&type, c.sampleRate, 1, c.bitsPerSample);
    // Straight into the format model: SetFormat refuses the formats that cannot stream.
    ASSERT_EQ(AdoptFormat(pin->Format, type), S_OK);
    pin->SilenceLimit = 7;
    EXPECT_EQ(pin->SetSilenceDuration(c.seconds), c.result);
    EXPECT_EQ(pin->SilenceLimit, 7u);
}

// 44739.3 seconds at 96000 bytes per second are 4294972800 bytes, just past the largest 32-bit
// value. Infinity times a byte rate of 0 is not a number rather than infinity, so a check for too
// large a product alone would miss it. One channel of 4 bits gives 4 / 8 = 0 whole bytes per
// frame.
INSTANTIATE_TEST_SUITE_P(Table, BadSilenceDurationTest, testing::Values(
    BadDurationCase{"Negative", -0.5, 48000, 16, E_INVALIDARG},
    BadDurationCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 48000, 16, E_INVALIDARG},
    BadDurationCase{"Infinite", std::numeric_limits<double>::infinity(), 48000, 16, E_INVALIDARG},
    BadDurationCase{"InfiniteWithoutByteRate", std::numeric_limits<double>::infinity(), 0, 16, E_INVALIDARG},
    BadDurationCase{"MoreBytesThan32BitsHold", 44739.3, 48000, 16, E_INVALIDARG},
    // Less than a byte per frame: no buffer size exists to count in.
    BadDurationCase{"NoWholeFrame", 0.5, 48000, 4, VFW_E_INVALIDMEDIATYPE}),
    CaseName());

TEST_F(CaptureTest, GetFormatReportsTheTypeThePinWouldOfferNow) {
    const CMediaTypeRecord reported = ReportedFormat(pin);
    EXPECT_EQ(reported.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(reported.subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(reported.formattype, FORMAT_WaveFormatEx);
    ASSERT_EQ(reported.cbFormat, 18u);
    EXPECT_EQ(Wave(reported).wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(Wave(reported).nChannels, 2);
    EXPECT_EQ(Wave(reported).nSamplesPerSec, 48000u);
    EXPECT_EQ(Wave(reported).wBitsPerSample, 16);

    EXPECT_EQ(pin->GetFormat(nullptr), E_INVALIDARG);
    // The -1 and 0xAB are markers that show the unimplemented calls write nothing to their
    // outputs.
    int count = -1, size = -1;
    EXPECT_EQ(pin->GetNumberOfCapabilities(&count, &size), E_NOTIMPL);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(size, -1);
    AM_MEDIA_TYPE* caps = nullptr;
    BYTE config = 0xAB;
    EXPECT_EQ(pin->GetStreamCaps(0, &caps, &config), E_NOTIMPL);
    EXPECT_EQ(caps, nullptr);
    EXPECT_EQ(config, 0xAB);
}

// The connection keeps the plain type it was made with, while GetFormat answers with the
// extensible one, its mask 0x3B having one bit for each of the five channels.
TEST_F(CaptureTest, AfterAPlainFiveChannelConnectionGetFormatReportsTheExtensibleType) {
    CMediaTypeRecord five;
    MakePcmType(&five, 48000, 5, 16);
    ASSERT_EQ(pin->Connect(&sink, &five), S_OK);
    EXPECT_TRUE(pin->ConnectionType == five);
    const CMediaTypeRecord reported = ReportedFormat(pin);
    ASSERT_EQ(reported.cbFormat, 40u);
    EXPECT_EQ(Wave(reported).wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(reported.pbFormat)->dwChannelMask, 0x3Bu);
    EXPECT_TRUE(reported != pin->ConnectionType);
}

struct RefusedFormatCase {
    const char* name;
    void (*make)(CMediaTypeRecord*);
    HRESULT result;
};

class RefusedFormatTest : public CaptureTest, public testing::WithParamInterface<RefusedFormatCase> {};

// The two refusals differ: a type that is not audio is an invalid argument, whereas ten channels
// of PCM are well formed but not accepted. In both cases format, connection type and reported type
// stay as they were.
TEST_P(RefusedFormatTest, ChangesNeitherTheFormatNorTheConnectionType) {
    const RefusedFormatCase& c = GetParam();
    CMediaTypeRecord type;
    c.make(&type);
    const CMediaTypeRecord before = pin->ConnectionType;
    EXPECT_EQ(pin->SetFormat(&type), c.result);
    EXPECT_EQ(pin->Format.Channels, 2);
    EXPECT_EQ(pin->Format.SampleRate, 48000u);
    EXPECT_EQ(pin->Format.ByteRate(), 192000u);
    EXPECT_TRUE(pin->ConnectionType == before);
    EXPECT_EQ(Wave(ReportedFormat(pin)).nChannels, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedFormatTest, testing::Values(
    RefusedFormatCase{"Video", MakeVideoType, E_INVALIDARG},
    RefusedFormatCase{"TenChannels", [](CMediaTypeRecord* type) { MakeExtensibleType(type, 48000, 10, 16, 0x3FF); },
                      VFW_E_TYPE_NOT_ACCEPTED}),
    CaseName());

TEST_F(CaptureTest, SetFormatOfNothingIsRefused) {
    EXPECT_EQ(pin->SetFormat(nullptr), E_POINTER);
    EXPECT_EQ(pin->Format.Channels, 2);
    EXPECT_EQ(pin->ConnectionType.cbFormat, 0u);
}

TEST_F(CaptureTest, SetFormatAdoptsANewFormatWhileStopped) {
    CMediaTypeRecord six;
    MakeExtensibleType(&six, 48000, 6, 16, 0x60F);
    ASSERT_EQ(pin->SetFormat(&six), S_OK);
    EXPECT_TRUE(pin->ConnectionType == six);
    EXPECT_EQ(pin->Format.Channels, 6);
    EXPECT_EQ(pin->Format.ChannelMask, 0x60Fu);
    EXPECT_EQ(pin->Format.ByteRate(), 576000u);
    const CMediaTypeRecord reported = ReportedFormat(pin);
    // The caller's mask 0x60F survives the round trip; a mask made up from the channel count could
    // differ.
    EXPECT_TRUE(reported == six);
}

TEST_F(CaptureTest, WhileStreamingSetFormatChangesNothing) {
    UseCounterSignal();
    AttachCounterSignal();
    Connect();
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(pin->Streaming);
    const CMediaTypeRecord connected = pin->ConnectionType;
    CMediaTypeRecord same = connected;
    EXPECT_EQ(pin->SetFormat(&same), S_OK);

    CMediaTypeRecord mono, video;
    MakePcmType(&mono, 48000, 1, 16);
    MakeVideoType(&video);
    EXPECT_EQ(pin->SetFormat(&mono), VFW_E_NOT_STOPPED);
    // The video type gets the same answer as the mono one, so streaming is looked at before the
    // type itself.
    EXPECT_EQ(pin->SetFormat(&video), VFW_E_NOT_STOPPED);
    EXPECT_TRUE(pin->ConnectionType == connected);
    EXPECT_EQ(pin->Format.Channels, 2);
    EXPECT_EQ(pin->Format.BufferBytes, 9600u);
    ASSERT_EQ(Filter()->Stop(), S_OK);
}

}  // namespace
