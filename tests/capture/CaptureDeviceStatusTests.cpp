// ICaptureDeviceStatus on the capture-device filter and its pin, in the platform's
// graph: the source, the peaks of what is delivered after level and mute, and the
// device library's counters.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"
#include "Timing.h"

#include <cmath>

namespace {

// The test signal's sine, at its default level of -6 dBFS.
const float kSinePeak = static_cast<float>(std::pow(10.0, -6.0 / 20));

// The last template argument is false, so tested is the filter's interface; ThePinAnswersForItself
// asks the pin for its own.
class CaptureDeviceStatusTest
    : public CaptureDeviceInterfaceTest<ICaptureDeviceStatus, IID_ICaptureDeviceStatus, false> {
protected:
    // Clearing the buffer length here also covers a test that an ASSERT ends early, so the 40 ms
    // of the overrun test does not reach later tests.
    void TearDown() override {
        SetEnvironmentVariableW(VN_ENV_BUFFER_MS, nullptr);
        CaptureDeviceInterfaceTest::TearDown();
    }
    // The peaks read at this moment, cut to the count reported. A count above the capacity gives
    // an empty vector, since resizing to it would add zeros that look like silent channels.
    std::vector<float> Peaks(ULONG capacity = 8) {
        std::vector<float> peaks(capacity, -1.0f);
        ULONG count = 99;
        EXPECT_EQ(tested->GetPeakLevels(capacity, peaks.data(), &count), S_OK);
        peaks.resize(count <= capacity ? count : 0);
        return peaks;
    }
};

TEST_F(CaptureDeviceStatusTest, NamesTheSource) {
    DWORD openValue = 0;
    // The non-null start value shows that GetSource itself writes null when the source has no
    // identifier.
    BSTR id = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(tested->GetSource(&openValue, &id), S_OK);
    EXPECT_EQ(openValue, static_cast<DWORD>(VN_SOURCE_TEST_SIGNAL));
    EXPECT_EQ(id, nullptr);
    RecordingSourceChoice source;
    // A source named by an identifier reports the open value 0, so the two outputs tell the two
    // kinds of source apart.
    source.EndpointId = L"{0.0.1.00000000}.{a-recording-device}";
    ASSERT_EQ(pin->ChooseSource(source), S_OK);
    ASSERT_EQ(tested->GetSource(&openValue, &id), S_OK);
    EXPECT_EQ(openValue, 0u);
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, source.EndpointId.c_str());
    SysFreeString(id);
    EXPECT_EQ(tested->GetSource(nullptr, &id), E_POINTER);
    EXPECT_EQ(tested->GetSource(&openValue, nullptr), E_POINTER);
}

// The level is a linear factor on the signal: -6 dBFS is a peak of about 0.501, so 0.5 gives about
// 0.251, and a disabled input gives 0.
struct PeakCase {
    const char* name;
    double level;
    BOOL enabled;
    float peak;
};

class PeakTest : public CaptureDeviceStatusTest, public testing::WithParamInterface<PeakCase> {};

TEST_P(PeakTest, ArePerChannelAfterLevelAndMute) {
    // The expected peaks are those of the sine, so the counter signal that SetUp chose is taken
    // back before the pin connects.
    SetEnvironmentVariableW(VN_ENV_SIGNAL, nullptr);
    ComPtr<IAMAudioInputMixer> mixer = InterfaceOf<IAMAudioInputMixer>(Filter(), IID_IAMAudioInputMixer);
    ASSERT_EQ(mixer->put_MixLevel(GetParam().level), S_OK);
    ASSERT_EQ(mixer->put_Enable(GetParam().enabled), S_OK);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(Peaks().empty());
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_TRUE(grabbed.WaitFor(3, kHangGuardMs));
    // Read while the graph still runs, because after Stop there are no peaks to read.
    const std::vector<float> peaks = Peaks();
    ASSERT_EQ(Stop(), S_OK);
    ASSERT_EQ(peaks.size(), 2u);
    for (float peak : peaks) EXPECT_NEAR(peak, GetParam().peak, 0.01);
    // Nothing streams any more.
    EXPECT_TRUE(Peaks().empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, PeakTest,
                         testing::Values(PeakCase{"Full", 1.0, TRUE, kSinePeak},
                                         PeakCase{"Half", 0.5, TRUE, kSinePeak / 2},
                                         PeakCase{"Muted", 1.0, FALSE, 0.0f}),
                         CaseName());

TEST_F(CaptureDeviceStatusTest, GivesAsManyPeaksAsThereIsRoomFor) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_TRUE(grabbed.WaitFor(3, kHangGuardMs));
    EXPECT_EQ(Peaks(1).size(), 1u);
    ULONG count = 99;
    // With room for none, a null array is accepted and the count is 0; with room for two, the same
    // null is an error.
    EXPECT_EQ(tested->GetPeakLevels(0, nullptr, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(tested->GetPeakLevels(2, nullptr, &count), E_POINTER);
    float peak = 0;
    EXPECT_EQ(tested->GetPeakLevels(1, &peak, nullptr), E_POINTER);
    ASSERT_EQ(Stop(), S_OK);
}

// A device kept open (IAMResourceControl) while the graph is stopped goes on capturing
// the paced test signal into a buffer of 40 ms that nobody reads: it overruns, and the
// next run flushes what is left unread before it delivers.
TEST_F(CaptureDeviceStatusTest, CountsOverrunsAndFramesDroppedBeforeDelivery) {
    SetEnvironmentVariableW(VN_ENV_SIGNAL, nullptr);
    SetEnvironmentVariableW(VN_ENV_PACING, nullptr);
    SetEnvironmentVariableW(VN_ENV_BUFFER_MS, L"40");
    // Starting from 1, the three add up to 0 only if GetCounters wrote a zero to each.
    ULONGLONG overruns = 1, dropped = 1, lost = 1;
    ASSERT_EQ(tested->GetCounters(&overruns, &dropped, &lost), S_OK);
    EXPECT_EQ(overruns + dropped + lost, 0u);
    ComPtr<IAMResourceControl> reservation = InterfaceOf<IAMResourceControl>(Filter(), IID_IAMResourceControl);
    // The reservation is what keeps the device open across the Stop below; without it nothing
    // would fill the buffer between the two runs.
    ASSERT_EQ(reservation->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr), S_OK);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_TRUE(grabbed.WaitFor(2, kHangGuardMs));
    ASSERT_EQ(Stop(), S_OK);
    // Long enough for the buffer to fill several times over.
    Sleep(300);
    // In 300 ms a 40 ms buffer fills about seven times, so by now frames have been overrun and
    // others lie unread.
    ASSERT_TRUE(SUCCEEDED(Run()));
    // The wait is for two samples beyond those already held; a plain 2 would be met at once by the
    // first run's samples.
    ASSERT_TRUE(grabbed.WaitFor(static_cast<int>(grabbed.samples.size()) + 2, kHangGuardMs));
    ASSERT_EQ(Stop(), S_OK);
    ASSERT_EQ(tested->GetCounters(&overruns, &dropped, &lost), S_OK);
    EXPECT_GT(overruns, 0u);
    EXPECT_GT(dropped, 0u);
    // The test signal is never lost.
    EXPECT_EQ(lost, 0u);
    ASSERT_EQ(reservation->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), S_OK);
    EXPECT_EQ(tested->GetCounters(nullptr, &dropped, &lost), E_POINTER);
}

TEST_F(CaptureDeviceStatusTest, ThePinAnswersForItself) {
    ComPtr<ICaptureDeviceStatus> onPin = InterfaceOf<ICaptureDeviceStatus>(Pin(), IID_ICaptureDeviceStatus);
    ASSERT_TRUE(onPin);
    ComPtr<IPin> back;
    // Querying back from the status interface has to lead to the object it was asked of: the pin
    // here, the filter below.
    ASSERT_EQ(onPin->QueryInterface(IID_IPin, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), Pin());
    ComPtr<IBaseFilter> filterBack;
    ASSERT_EQ(tested->QueryInterface(IID_IBaseFilter, filterBack.put_void()), S_OK);
    EXPECT_EQ(filterBack.get(), Filter());
    DWORD openValue = 0;
    BSTR id = nullptr;
    ASSERT_EQ(onPin->GetSource(&openValue, &id), S_OK);
    EXPECT_EQ(openValue, static_cast<DWORD>(VN_SOURCE_TEST_SIGNAL));
}

}  // namespace
