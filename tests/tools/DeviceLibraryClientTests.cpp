// The tool's side of the device library, with the real VNIntrfc.dll beside the test.
#include "DeviceLibraryClient.h"
#include "DeviceLibraryText.h"
#include "FilterLoader.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const wchar_t* const kFormatVariables[] = {VN_ENV_SAMPLE_RATE, VN_ENV_CHANNELS, VN_ENV_BITS_PER_SAMPLE};

std::optional<std::wstring> Variable(const wchar_t* name) {
    wchar_t text[64];
    const DWORD length = GetEnvironmentVariableW(name, text, 64);
    if (length == 0 || length >= 64) return std::nullopt;
    return std::wstring(text, length);
}

// The format variables of the process are put back after each test.
class DeviceLibraryClientTest : public testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : kFormatVariables) saved_.push_back(Variable(name));
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            SetEnvironmentVariableW(kFormatVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }

private:
    std::vector<std::optional<std::wstring>> saved_;
};

TEST_F(DeviceLibraryClientTest, ListsTheBuiltInSourcesFirst) {
    DeviceLibraryClient library;
    library.Load(ProgramFolder());
    ASSERT_TRUE(library.Present());
    EXPECT_EQ(library.Path(), ProgramFolder() + L"VNIntrfc.dll");
    std::vector<DeviceSourceInfo> sources;
    ASSERT_EQ(library.ListSources(&sources), S_OK);
    ASSERT_GE(sources.size(), 3u);
    EXPECT_EQ(sources[0].OpenValue, VN_SOURCE_DEFAULT_DEVICE);
    EXPECT_EQ(sources[1].OpenValue, VN_SOURCE_TEST_SIGNAL);
    EXPECT_EQ(sources[2].OpenValue, VN_SOURCE_WAV_FILE);
    size_t devices = 0;
    for (size_t i = 3; i < sources.size(); ++i) {
        if (VNIsSystemDeviceOpenValue(sources[i].OpenValue)) {
            EXPECT_EQ(sources[i].OpenValue, VN_SOURCE_DEVICE(devices++));
        }
        EXPECT_TRUE(VNIsSystemDeviceOpenValue(sources[i].OpenValue) || VNIsLoopbackOpenValue(sources[i].OpenValue));
        EXPECT_FALSE(sources[i].Name.empty());
    }
    EXPECT_EQ(sources[3 + devices].OpenValue, VN_SOURCE_LOOPBACK) << "the loopbacks after the recording devices";
}

TEST_F(DeviceLibraryClientTest, WritesTheFormatThatTheLibraryThenReports) {
    DeviceLibraryClient library;
    library.Load(ProgramFolder());
    for (const wchar_t* name : kFormatVariables) SetEnvironmentVariableW(name, nullptr);
    PcmLayout format;
    ASSERT_EQ(library.ReadFormat(&format), S_OK);
    EXPECT_EQ(format.SampleRate, 48000u);
    EXPECT_EQ(format.Channels, 2u);
    EXPECT_EQ(format.BitsPerSample, 16u);

    ASSERT_EQ(library.WriteFormat(16000, 6, 24), S_OK);
    EXPECT_EQ(Variable(VN_ENV_SAMPLE_RATE), L"16000");
    ASSERT_EQ(library.ReadFormat(&format), S_OK);
    EXPECT_EQ(format.SampleRate, 16000u);
    EXPECT_EQ(format.Channels, 6u);
    EXPECT_EQ(format.BitsPerSample, 24u);

    // What is not given stays as it is, a malformed setting included.
    SetEnvironmentVariableW(VN_ENV_CHANNELS, L"nine");
    ASSERT_EQ(library.WriteFormat(0, 0, 16), S_OK);
    EXPECT_EQ(Variable(VN_ENV_SAMPLE_RATE), L"16000");
    EXPECT_EQ(Variable(VN_ENV_CHANNELS), L"nine");
    SettingReport failure;
    EXPECT_EQ(library.ReadFormat(&format, &failure), VN_E_BAD_SETTING);
    EXPECT_EQ(failure.Setting, VN_ENV_CHANNELS);
    EXPECT_EQ(failure.Value, L"nine");
    ASSERT_EQ(library.WriteFormat(0, 1, 0), S_OK);
    ASSERT_EQ(library.ReadFormat(&format), S_OK);
    EXPECT_EQ(format.Channels, 1u);
    EXPECT_EQ(format.BitsPerSample, 16u);
}

TEST_F(DeviceLibraryClientTest, ReadsTheOverrunsOfTheProcess) {
    DeviceLibraryClient library;
    library.Load(ProgramFolder());
    DeviceOverruns overruns;
    overruns.Overruns = 7;
    EXPECT_EQ(library.ReadOverruns(&overruns), S_OK);
    EXPECT_EQ(overruns.Overruns, 0u);
    EXPECT_EQ(overruns.FramesLost, 0u);
}

TEST_F(DeviceLibraryClientTest, ReadsWhereTheStreamsStandAndNoLossesOfTheProcess) {
    DeviceLibraryClient library;
    library.Load(ProgramFolder());
    DeviceMark mark;
    mark.Losses = 7;
    ASSERT_EQ(library.ReadMark(&mark), S_OK);
    EXPECT_EQ(mark.Losses, 0u);
    std::vector<DeviceLoss> losses(3);
    EXPECT_EQ(library.ReadLosses(mark.Losses, &losses), S_OK);
    EXPECT_TRUE(losses.empty());
}

TEST_F(DeviceLibraryClientTest, AMissingLibraryFailsEveryOperationAndIsExplainedWithItsPath) {
    DeviceLibraryClient library;
    library.Load(L"C:\\no such folder\\");
    EXPECT_FALSE(library.Present());
    const HRESULT missing = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    std::vector<DeviceSourceInfo> sources;
    EXPECT_EQ(library.ListSources(&sources), missing);
    PcmLayout format;
    EXPECT_EQ(library.ReadFormat(&format), missing);
    EXPECT_EQ(library.WriteFormat(48000, 2, 16), missing);
    SettingReport report;
    EXPECT_EQ(library.TryOpen(VN_SOURCE_TEST_SIGNAL, &report), missing);
    EXPECT_EQ(library.ReadSetting(VN_ENV_WAV_FILE, &report), missing);
    DeviceOverruns overruns;
    EXPECT_EQ(library.ReadOverruns(&overruns), missing);
    DeviceMark mark;
    EXPECT_EQ(library.ReadMark(&mark), missing);
    std::vector<DeviceLoss> losses;
    EXPECT_EQ(library.ReadLosses(0, &losses), missing);
    EXPECT_NE(ExplainLibraryFailure(library, missing).find(L"C:\\no such folder\\VNIntrfc.dll"), std::wstring::npos);
}

}  // namespace
