#include "ManualClock.h"
#include "Handles.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr INT64 kPeriod = 100000;  // 10 ms

std::vector<BYTE> Pattern(size_t bytes) {
    std::vector<BYTE> data(bytes);
    for (size_t at = 0; at < bytes; ++at) data[at] = static_cast<BYTE>(at * 7 + at / 256);
    return data;
}

class WavReplayTest : public testing::Test {
protected:
    void TearDown() override { DeleteFileW(path.c_str()); }

    HRESULT OpenWith(const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
        EXPECT_TRUE(WriteWavFile(path, format, data));
        return device->Open(0, 0, VN_SOURCE_WAV_FILE);
    }

    std::wstring path = TemporaryPath(L"replay.wav");
    ScopedVariable file{VN_ENV_WAV_FILE, path.c_str()};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ComPtr<IRecordingDevice> device = NewDevice(clock);
};

// Two and a half periods of stereo 16-bit: two whole periods, then the rest and the end.
TEST_F(WavReplayTest, ReplaysThePcmDataInPeriodsAndThenEnds) {
    const std::vector<BYTE> data = Pattern(1200 * 4);
    ASSERT_EQ(OpenWith(PlainPcm(2, 48000, 16), data), S_OK);
    wchar_t name[VN_MAX_NAME];
    ASSERT_EQ(device->GetSourceName(name, VN_MAX_NAME), S_OK);
    EXPECT_EQ(std::wstring(name), L"WAV file " + path);
    ASSERT_TRUE(clock->WaitUntilIdle());
    clock->Advance(2 * kPeriod);
    ASSERT_TRUE(clock->WaitUntilIdle());
    std::vector<BYTE> replayed = ReadAvailable(device.get());
    EXPECT_EQ(replayed.size(), 960u * 4);
    EXPECT_EQ(State(device.get()), VN_STATE_RUNNING);

    clock->Advance(kPeriod);
    EXPECT_EQ(device->WaitForData(1, 30000), S_OK);
    const std::vector<BYTE> rest = ReadAvailable(device.get());
    replayed.insert(replayed.end(), rest.begin(), rest.end());
    EXPECT_EQ(replayed, data);
    EXPECT_EQ(device->WaitForData(1, INFINITE), VN_S_ENDED);
    EXPECT_EQ(State(device.get()), VN_STATE_ENDED);
    EXPECT_EQ(clock->Sleepers(), 0);
}

TEST_F(WavReplayTest, TakesExtensiblePcmInTheConfiguredFormat) {
    ScopedVariable channels(VN_ENV_CHANNELS, L"1");
    ScopedVariable bits(VN_ENV_BITS_PER_SAMPLE, L"24");
    const std::vector<BYTE> data = Pattern(480 * 3);
    const WAVEFORMATEXTENSIBLE format = ExtensiblePcm(1, 48000, 24);
    ASSERT_EQ(OpenWith(format.Format, data), S_OK);
    ASSERT_TRUE(clock->WaitUntilIdle());
    clock->Advance(kPeriod);
    ASSERT_TRUE(clock->WaitUntilIdle());
    EXPECT_EQ(ReadAvailable(device.get()), data);
}

struct RefusedCase {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
};

WAVEFORMATEXTENSIBLE Plain(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format = PlainPcm(channels, rate, bits);
    return format;
}

WAVEFORMATEXTENSIBLE FloatExtensible() {
    WAVEFORMATEXTENSIBLE format = ExtensiblePcm(2, 48000, 32);
    format.SubFormat.Data1 = WAVE_FORMAT_IEEE_FLOAT;
    return format;
}

WAVEFORMATEXTENSIBLE Tagged(WORD tag) {
    WAVEFORMATEXTENSIBLE format = Plain(2, 48000, 16);
    format.Format.wFormatTag = tag;
    return format;
}

class WavReplayRefused : public WavReplayTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(WavReplayRefused, FailsToOpenWithNothingRunning) {
    EXPECT_EQ(OpenWith(GetParam().format.Format, Pattern(4800)), VN_E_WAV_FORMAT);
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    EXPECT_EQ(clock->Sleepers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavReplayRefused,
                         testing::Values(RefusedCase{"OtherRate", Plain(2, 44100, 16)},
                                         RefusedCase{"OtherChannels", Plain(1, 48000, 16)},
                                         RefusedCase{"OtherBits", Plain(2, 48000, 24)},
                                         RefusedCase{"Float", FloatExtensible()},
                                         RefusedCase{"IeeeFloatTag", Tagged(WAVE_FORMAT_IEEE_FLOAT)}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(WavReplayTest, AFileThatIsNoWavFileIsRefused) {
    UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    const char avi[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle.get(), avi, sizeof avi, &written, nullptr));
    handle.reset();
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_WAV_FILE), VN_E_WAV_FORMAT);
}

TEST_F(WavReplayTest, AMissingFileGivesTheSystemsReason) {
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_WAV_FILE), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
}

}  // namespace
