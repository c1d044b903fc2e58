// The tool's words for what went wrong in the device library, with the real
// VNIntrfc.dll beside the test: the settings are read and the source is opened as a
// capture does it, and the message must name the cause, the setting or file with
// its value and origin, and what to do.
#include "CaptureOptions.h"
#include "DeviceLibraryClient.h"
#include "DeviceLibraryText.h"
#include "FilterLoader.h"
#include "PrintedText.h"
#include "ScopedSettings.h"
#include "ToolTestFiles.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Where { Environment, Registry };
enum class WavKind { None, Missing, Junk, CutShort, Float, Folder, Mono44100 };

struct Setting {
    Where Place;
    const wchar_t* Name;   // VN_ENV_* or VN_REG_*
    const wchar_t* Value;
};

struct MessageCase {
    const char* Label;
    std::vector<std::wstring> Arguments;
    std::vector<Setting> Settings;
    WavKind Wav;
    Where WavPlace;
    HRESULT Result;                      // S_OK: the capture may start
    std::vector<std::wstring> Parts;     // {file} stands for the WAV file's full path
};

void PrintTo(const MessageCase& value, std::ostream* out) { *out << value.Label; }

Setting Env(const wchar_t* name, const wchar_t* value) { return {Where::Environment, name, value}; }
Setting Reg(const wchar_t* name, const wchar_t* value) { return {Where::Registry, name, value}; }

// The file of a case, written where the temporary file lies.
void WriteWav(WavKind kind, const std::wstring& path) {
    std::vector<BYTE> bytes;
    if (kind == WavKind::Junk) {
        bytes = {'n', 'o', 't', ' ', 'a', ' ', 'W', 'A', 'V', 'E'};
    } else if (kind == WavKind::CutShort) {
        LittleEndianBytes file;
        file.Tag("RIFF").U32(36).Tag("WAVE").Tag("fmt ").U32(16).U16(WAVE_FORMAT_PCM).U16(2).U32(48000);
        bytes = file.Bytes();
    } else if (kind == WavKind::Float) {
        LittleEndianBytes file;
        file.Tag("RIFF").U32(36 + 8).Tag("WAVE");
        file.Tag("fmt ").U32(16).U16(WAVE_FORMAT_IEEE_FLOAT).U16(2).U32(48000).U32(384000).U16(8).U16(32);
        file.Tag("data").U32(8).U32(0).U32(0);
        bytes = file.Bytes();
    } else if (kind == WavKind::Mono44100) {
        LittleEndianBytes file;
        file.Tag("RIFF").U32(36 + 4).Tag("WAVE");
        file.Tag("fmt ").U32(16).U16(WAVE_FORMAT_PCM).U16(1).U32(44100).U32(88200).U16(2).U16(16);
        file.Tag("data").U32(4).U32(0);
        bytes = file.Bytes();
    }
    ASSERT_TRUE(WriteFileBytes(path, bytes));
}

std::wstring Replaced(std::wstring text, const std::wstring& marker, const std::wstring& by) {
    const size_t at = text.find(marker);
    if (at != std::wstring::npos) text.replace(at, marker.size(), by);
    return text;
}

class DeviceLibraryMessages : public testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override {
        library_.Load(ProgramFolder());
        ASSERT_TRUE(library_.Present());
        // The format variables that a capture writes are put back afterwards.
        for (const wchar_t* name : {VN_ENV_SAMPLE_RATE, VN_ENV_CHANNELS, VN_ENV_BITS_PER_SAMPLE}) {
            variables_.push_back(std::make_unique<ScopedVariable>(name, nullptr));
        }
    }

    void Apply(const Setting& setting) {
        if (setting.Place == Where::Environment) {
            variables_.push_back(std::make_unique<ScopedVariable>(setting.Name, setting.Value));
        } else {
            values_.push_back(std::make_unique<ScopedRegistryValue>(setting.Name, std::wstring(setting.Value)));
        }
    }

    // As a capture does it: the format options go to the library, its settings are
    // read, and then the source is opened. Empty when all of it works.
    std::wstring MessageOf(const CaptureOptions& options, HRESULT* result) {
        EXPECT_EQ(library_.WriteFormat(options.SampleRate, options.Channels, options.BitsPerSample), S_OK);
        PcmLayout format;
        SettingReport failure;
        *result = library_.ReadFormat(&format, &failure);
        if (FAILED(*result)) return ExplainDeviceFailure(failure, options, nullptr);
        *result = library_.TryOpen(options.OpenValue, &failure);
        return FAILED(*result) ? ExplainDeviceFailure(failure, options, &format) : std::wstring();
    }

    DeviceLibraryClient library_;
    std::vector<std::unique_ptr<ScopedVariable>> variables_;
    std::vector<std::unique_ptr<ScopedRegistryValue>> values_;
};

TEST_P(DeviceLibraryMessages, NameTheCauseTheSettingAndTheRemedy) {
    const MessageCase& test = GetParam();
    CaptureOptions options;
    std::wstring error;
    ASSERT_TRUE(ParseCaptureOptions(test.Arguments, &options, &error)) << testing::PrintToString(error);
    for (const Setting& setting : test.Settings) Apply(setting);
    TempFile wav;
    if (test.Wav != WavKind::None) {
        if (test.Wav == WavKind::Missing) {
            DeleteFileW(wav.Path().c_str());
        } else if (test.Wav == WavKind::Folder) {
            DeleteFileW(wav.Path().c_str());
            ASSERT_TRUE(CreateDirectoryW(wav.Path().c_str(), nullptr));
        } else {
            WriteWav(test.Wav, wav.Path());
        }
        Apply(test.WavPlace == Where::Environment ? Env(VN_ENV_WAV_FILE, wav.Path().c_str())
                                                  : Reg(VN_REG_WAV_FILE, wav.Path().c_str()));
    }
    HRESULT result = E_FAIL;
    const std::wstring message = MessageOf(options, &result);
    if (test.Wav == WavKind::Folder) RemoveDirectoryW(wav.Path().c_str());
    EXPECT_EQ(result, test.Result) << testing::PrintToString(message);
    if (test.Result == S_OK) {
        EXPECT_EQ(message, L"");
        return;
    }
    const std::wstring code = PrintedText(L"(0x%08lX)", static_cast<unsigned long>(test.Result));
    EXPECT_NE(message.find(code), std::wstring::npos) << testing::PrintToString(message);
    for (const std::wstring& part : test.Parts) {
        const std::wstring wanted = Replaced(part, L"{file}", wav.Path());
        EXPECT_NE(message.find(wanted), std::wstring::npos)
            << testing::PrintToString(message) << "\nlacks " << testing::PrintToString(wanted);
    }
}

const wchar_t kKey[] = L"HKCU\\Software\\Varnock\\VNIntrfc";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceLibraryMessages,
    testing::Values(
        MessageCase{"a replay without a file",
                    {L"-d", L"wav"},
                    {},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {L"no WAV file is named", L"set VNINTRFC_WAV_FILE", std::wstring(L"WavFile under ") + kKey}},
        MessageCase{"a missing file from the environment",
                    {L"-d", L"wav"},
                    {},
                    WavKind::Missing,
                    Where::Environment,
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                    {L"the WAV file {file}, named by VNINTRFC_WAV_FILE, does not exist", L"correct the path"}},
        MessageCase{"a missing file from the registry",
                    {L"-d", L"wav"},
                    {},
                    WavKind::Missing,
                    Where::Registry,
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                    {std::wstring(L"the WAV file {file}, named by the registry value WavFile under ") + kKey}},
        MessageCase{"a file that is no WAV file",
                    {L"-d", L"wav"},
                    {},
                    WavKind::Junk,
                    Where::Environment,
                    VN_E_WAV_FORMAT,
                    {L"the WAV file {file}, named by VNINTRFC_WAV_FILE, is not a WAV file: it does not begin with "
                     L"RIFF and WAVE"}},
        MessageCase{"a file cut short in its header",
                    {L"-d", L"wav"},
                    {},
                    WavKind::CutShort,
                    Where::Environment,
                    VN_E_WAV_FORMAT,
                    {L"{file}, named by VNINTRFC_WAV_FILE, is cut short: the file ends after 28 bytes, within its "
                     L"format chunk"}},
        MessageCase{"a readable WAV file of another encoding",
                    {L"-d", L"wav"},
                    {},
                    WavKind::Float,
                    Where::Environment,
                    VN_E_WAV_FORMAT,
                    {L"{file}, named by VNINTRFC_WAV_FILE, holds audio in 32- or 64-bit floating point, not in integer PCM",
                     L"convert it, for example with sox"}},
        MessageCase{"a folder for a file",
                    {L"-d", L"wav"},
                    {},
                    WavKind::Folder,
                    Where::Environment,
                    HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                    {L"{file}, named by VNINTRFC_WAV_FILE, is a folder: name a WAV file"}},
        MessageCase{"an empty WavFile in the registry is unset",
                    {L"-d", L"wav"},
                    {Reg(VN_REG_WAV_FILE, L"")},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {L"no WAV file is named for the replay"}},
        MessageCase{"a file of another format",
                    {L"-d", L"wav"},
                    {},
                    WavKind::Mono44100,
                    Where::Environment,
                    VN_E_WAV_FORMAT,
                    {L"{file}, named by VNINTRFC_WAV_FILE, holds 44100 Hz, 1 channel, 16-bit PCM,",
                     L"the capture format is 48000 Hz, 2 channels, 16-bit PCM",
                     L"--rate 44100 --channels 1 --bits 16"}},
        MessageCase{"a rate too low for the default tone",
                    {L"-d", L"test", L"--rate", L"1500"},
                    {},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {L"tone of 997 Hz (VNINTRFC_SIGNAL_FREQUENCY not set: the default)",
                     L"needs a sample rate above 1994 Hz", L"the rate is 1500 Hz (--rate)",
                     L"lower VNINTRFC_SIGNAL_FREQUENCY below 750 Hz or raise the rate above 1994 Hz"}},
        MessageCase{"a tone from the registry above half the rate",
                    {L"-d", L"test"},
                    {Env(VN_ENV_SAMPLE_RATE, L"8000"), Reg(VN_REG_SIGNAL_FREQUENCY, L"4000")},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {std::wstring(L"tone of 4000 Hz (the registry value SignalFrequency under ") + kKey + L")",
                     L"the rate is 8000 Hz (VNINTRFC_SAMPLE_RATE)", L"below 4000 Hz"}},
        MessageCase{"a malformed rate",
                    {L"-d", L"test"},
                    {Env(VN_ENV_SAMPLE_RATE, L"abc")},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {L"the environment variable VNINTRFC_SAMPLE_RATE=abc is not a sample rate from 1000 to 384000 Hz",
                     L"correct the variable or unset it"}},
        MessageCase{"a malformed rate that --rate replaces",
                    {L"-d", L"test", L"--rate", L"48000"},
                    {Env(VN_ENV_SAMPLE_RATE, L"abc")},
                    WavKind::None,
                    Where::Environment,
                    S_OK,
                    {}},
        MessageCase{"malformed channels in the registry",
                    {L"-d", L"default"},
                    {Reg(VN_REG_CHANNELS, L"two")},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {std::wstring(L"the registry value Channels under ") + kKey + L", 'two', is not 1 to 8 channels",
                     std::wstring(L"reg delete ") + kKey + L" /v Channels"}},
        MessageCase{"malformed channels in the registry that --channels replaces",
                    {L"-d", L"test", L"--channels", L"1"},
                    {Reg(VN_REG_CHANNELS, L"two")},
                    WavKind::None,
                    Where::Environment,
                    S_OK,
                    {}},
        MessageCase{"a ring buffer of less than two periods",
                    {L"-d", L"test"},
                    {Env(VN_ENV_PERIOD_MS, L"20"), Env(VN_ENV_BUFFER_MS, L"30")},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {L"a ring buffer of 30 ms (VNINTRFC_BUFFER_MS)", L"two periods of 20 ms (VNINTRFC_PERIOD_MS)",
                     L"raise VNINTRFC_BUFFER_MS to at least 40"}},
        MessageCase{"an unknown signal",
                    {L"-d", L"test"},
                    {Env(VN_ENV_SIGNAL, L"square")},
                    WavKind::None,
                    Where::Environment,
                    VN_E_BAD_SETTING,
                    {L"VNINTRFC_SIGNAL=square is not sine or counter"}},
        MessageCase{"a recording device that is not there",
                    {L"-d", L"device:200"},
                    {},
                    WavKind::None,
                    Where::Environment,
                    VN_E_NO_DEVICE,
                    {L"there is no active recording device 200", L"--list"}},
        MessageCase{"a render device that is not there",
                    {L"-d", L"loopback:200"},
                    {},
                    WavKind::None,
                    Where::Environment,
                    VN_E_NO_DEVICE,
                    {L"there is no active render device 200", L"--list"}},

        MessageCase{"an open value without a source",
                    {L"-d", L"7"},
                    {},
                    WavKind::None,
                    Where::Environment,
                    VN_E_UNKNOWN_SOURCE,
                    {L"the open value 0x7 names no source", L"--list"}}),
    [](const testing::TestParamInfo<MessageCase>& info) {
        std::string name;
        for (const char* c = info.param.Label; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

TEST_F(DeviceLibraryMessages, AnExpandablePathNamesTheVariableThatIsNotDefined) {
    const std::wstring stored = L"%HALCYRA_NO_SUCH_FOLDER%\\take.wav";
    ScopedRegistryValue value(VN_REG_WAV_FILE, REG_EXPAND_SZ, stored.c_str(),
                              static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t)));
    CaptureOptions options;
    std::wstring error;
    ASSERT_TRUE(ParseCaptureOptions({L"-d", L"wav"}, &options, &error));
    HRESULT result = S_OK;
    const std::wstring message = MessageOf(options, &result);
    EXPECT_EQ(result, VN_E_BAD_SETTING);
    EXPECT_NE(message.find(std::wstring(L"the registry value WavFile under ") + kKey + L", '" + stored +
                           L"', names the variable %HALCYRA_NO_SUCH_FOLDER%, which this process does not have"),
              std::wstring::npos)
        << testing::PrintToString(message);
}

TEST(NumberDuplicateNames, NumbersANameThatComesAgainAsTheRegistrationDoes) {
    const std::vector<DeviceSourceInfo> numbered = NumberDuplicateNames(
        {{0x100, L"Microphone"}, {0x101, L"microphone"}, {0x102, L"Line in"}, {0x103, L"Microphone"}});
    std::vector<std::wstring> names;
    for (const DeviceSourceInfo& source : numbered) names.push_back(source.Name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Microphone", L"microphone #2", L"Line in", L"Microphone #3"}));
    EXPECT_EQ(numbered[3].OpenValue, 0x103u);
}

// No runtime here lacks both a loopback and a monitor: the library's report alone.
TEST(DeviceLibraryMessage, ALoopbackWithoutLoopbackOrMonitorSaysSo) {
    SettingReport report;
    report.Result = VN_E_NO_LOOPBACK;
    CaptureOptions options;
    options.OpenValue = VN_SOURCE_LOOPBACK;
    const std::wstring message = ExplainDeviceFailure(report, options, nullptr);
    EXPECT_NE(message.find(L"offers no loopback"), std::wstring::npos) << message;
    EXPECT_NE(message.find(L"no monitor"), std::wstring::npos) << message;
    EXPECT_NE(message.find(L"0x80040A0D"), std::wstring::npos) << message;
}

TEST_F(DeviceLibraryMessages, AReplayNamesItsFileAndTheSettingThatNamesIt) {
    for (const Where place : {Where::Environment, Where::Registry}) {
        const std::wstring path = place == Where::Environment ? L"C:\\from the environment.wav" : L"C:\\from the registry.wav";
        {
            ScopedRegistryValue registry(VN_REG_WAV_FILE, std::wstring(L"C:\\from the registry.wav"));
            ScopedVariable variable(VN_ENV_WAV_FILE, place == Where::Environment ? path.c_str() : nullptr);
            SettingReport file;
            ASSERT_EQ(library_.ReadSetting(VN_ENV_WAV_FILE, &file), S_OK);
            const std::wstring namer =
                place == Where::Environment ? L"VNINTRFC_WAV_FILE" : std::wstring(L"the registry value WavFile under ") + kKey;
            EXPECT_EQ(DescribeWavFile(file), L"the WAV file " + path + L", named by " + namer);
        }
    }
}

}  // namespace
