// IRecordingDiagnostics: why the last Open or GetFormat of a device failed, and where a
// setting comes from, through the loaded VNIntrfc.dll as a host asks it.
#include "CaseName.h"
#include "LoadedLibrary.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

enum class Where { Environment, Registry };
// None sets no path at all, while Missing sets a path to a file that is not there. The two must be
// reported differently: one has no value and a default origin, the other names the path.
enum class WavKind { None, Missing, Junk, Mono44100, Matching };

// Place decides which of the two names is used; Env and Reg leave the other one null.
struct SettingValue {
    Where Place;
    const wchar_t* Variable;   // VN_ENV_*
    const wchar_t* Registry;   // VN_REG_*
    std::wstring Value;
};

struct DiagnosisCase {
    const char* Name;
    std::vector<SettingValue> Settings;
    WavKind Wav;
    Where WavPlace;
    UINT32 OpenValue;          // 0: GetFormat instead of Open
    HRESULT Result;
    // The environment name of the setting at fault, even when its bad value came from the
    // registry.
    const wchar_t* Setting;
    // The second setting that set the limit, or empty when the value is wrong by itself. A 30 ms
    // buffer with 20 ms periods names the buffer here above and the period as its bound.
    const wchar_t* Bound;
    UINT32 Origin;
    const wchar_t* Value;      // null: the WAV file's path
};

// Found by GoogleTest through argument-dependent lookup, so a failing case prints its name in
// place of the raw bytes of the struct.
void PrintTo(const DiagnosisCase& value, std::ostream* out) { *out << value.Name; }

SettingValue Env(const wchar_t* variable, std::wstring value) { return {Where::Environment, variable, nullptr, value}; }
SettingValue Reg(const wchar_t* registry, std::wstring value) { return {Where::Registry, nullptr, registry, value}; }

// The settings of one case, put back when it ends.
class CaseSettings {
public:
    void Add(const SettingValue& setting) {
        if (setting.Place == Where::Environment) {
            variables_.push_back(std::make_unique<ScopedVariable>(setting.Variable, setting.Value.c_str()));
        } else {
            values_.push_back(std::make_unique<ScopedRegistryValue>(setting.Registry, setting.Value));
        }
    }
    // For registry types that the text form of Add cannot store, such as REG_BINARY.
    void AddRaw(const wchar_t* registry, DWORD type, const void* data, DWORD bytes) {
        values_.push_back(std::make_unique<ScopedRegistryValue>(registry, type, data, bytes));
    }

private:
    // Held by pointer so that a growing vector moves only the pointers; the scoped objects stay
    // where they are and restore their values just once, when this object is destroyed.
    std::vector<std::unique_ptr<ScopedVariable>> variables_;
    std::vector<std::unique_ptr<ScopedRegistryValue>> values_;
};

// Prepares the file for one case and returns its path. The name is the same for each kind, so the
// cases rely on not running at the same time in one folder.
std::wstring WavPath(WavKind kind) {
    const std::wstring path = TemporaryPath(L"diagnosis.wav");
    const std::vector<BYTE> silence(4096, 0);
    switch (kind) {
    case WavKind::Missing:
        // A file left by an earlier run would turn this case into another one.
        DeleteFileW(path.c_str());
        break;
    case WavKind::Junk: {
        // Starts from a well-formed file, so the tag overwritten below is the only thing wrong
        // with it.
        const WAVEFORMATEX format = PlainPcm(2, 48000, 16);
        WriteWavFile(path, format, silence);
        // The RIFF tag is gone: not a WAV file any more.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        // OPEN_EXISTING keeps the contents and writing starts at offset 0, so just the first four
        // bytes change.
        WriteFile(file, "JUNK", 4, &written, nullptr);
        CloseHandle(file);
        break;
    }
    case WavKind::Mono44100:
        WriteWavFile(path, PlainPcm(1, 44100, 16), silence);
        break;
    case WavKind::Matching:
        WriteWavFile(path, PlainPcm(2, 48000, 16), silence);
        break;
    case WavKind::None:
        break;
    }
    return path;
}

// Keeps the value text beside the report, because the interface returns it through a separate
// buffer.
struct Report {
    VNSETTINGREPORT Fields{};
    std::wstring Value;
};

class LibraryDiagnostics : public testing::Test {
protected:
    // Asks the device itself for the interface, so the failure read through it belongs to that
    // device's own calls.
    ComPtr<IRecordingDiagnostics> Diagnostics(IRecordingDevice* device) {
        ComPtr<IRecordingDiagnostics> diagnostics;
        EXPECT_EQ(device->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()), S_OK);
        return diagnostics;
    }

    // The test bodies hold their interface pointers as locals, which are released before this
    // fixture member is destroyed.
    LoadedLibrary library_;
};

class DeviceDiagnostics : public LibraryDiagnostics, public testing::WithParamInterface<DiagnosisCase> {};

Report LastFailure(IRecordingDiagnostics* diagnostics) {
    Report report;
    // Starts as "?" so that a call that leaves the buffer alone is not mistaken for one that
    // reports an empty value.
    wchar_t value[1024] = {L'?'};
    EXPECT_EQ(diagnostics->GetLastFailure(&report.Fields, value, 1024), S_OK);
    report.Value = value;
    return report;
}

TEST_P(DeviceDiagnostics, NameTheCauseOfTheLastFailure) {
    const DiagnosisCase& test = GetParam();
    CaseSettings settings;
    for (const SettingValue& setting : test.Settings) settings.Add(setting);
    std::wstring wavPath;
    if (test.Wav != WavKind::None) {
        wavPath = WavPath(test.Wav);
        // The path goes in as one more setting, by variable or by registry, so the expected origin
        // follows WavPlace.
        settings.Add(test.WavPlace == Where::Environment ? Env(VN_ENV_WAV_FILE, wavPath) : Reg(VN_REG_WAV_FILE, wavPath));
    }
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library_);
    ASSERT_TRUE(device);
    // Open and GetFormat both record their outcome for GetLastFailure; a case with an OpenValue of
    // 0 takes the GetFormat way.
    if (test.OpenValue != 0) {
        EXPECT_EQ(device->Open(0, 0, test.OpenValue), test.Result);
    } else {
        WAVEFORMATEXTENSIBLE format;
        EXPECT_EQ(device->GetFormat(&format), test.Result);
    }
    const Report report = LastFailure(Diagnostics(device.get()).get());
    EXPECT_EQ(report.Fields.Result, test.Result);
    EXPECT_STREQ(report.Fields.Setting, test.Setting);
    EXPECT_STREQ(report.Fields.Bound, test.Bound);
    EXPECT_EQ(report.Fields.Origin, test.Origin);
    // The temporary path is known only at run time, so those rows hold null and are compared with
    // the path made above.
    const std::wstring value = test.Value != nullptr ? test.Value : wavPath;
    EXPECT_EQ(report.Value, value);
    // The length includes the terminating zero: "abc" gives 4, and a named setting with an empty
    // value gives 1. It is 0 only when no setting is named.
    EXPECT_EQ(report.Fields.ValueChars, test.Setting[0] != L'\0' ? value.size() + 1 : 0u);
    // The file's format is filled in only when the file could be parsed but differs from the
    // configured format; a junk or missing file leaves it zero.
    if (test.Wav == WavKind::Mono44100) {
        EXPECT_EQ(report.Fields.FileFormat.Format.nSamplesPerSec, 44100u);
        EXPECT_EQ(report.Fields.FileFormat.Format.nChannels, 1u);
        EXPECT_EQ(report.Fields.FileFormat.Format.wBitsPerSample, 16u);
    } else {
        EXPECT_EQ(report.Fields.FileFormat.Format.nSamplesPerSec, 0u);
    }
    // Closed before the delete, since Windows does not remove a file that is still open without
    // delete sharing.
    device->Close();
    if (!wavPath.empty()) DeleteFileW(wavPath.c_str());
}

// An empty string and not null, because EXPECT_STREQ treats the two as different.
const wchar_t kNone[] = L"";

// The rows with a bound show which setting takes the blame. At a rate of 1500 the default tone of
// 997 is above the half, 750, so the tone is named with a default origin although only the rate
// was set. A tone of 4000 at 8000 is refused too, as it must stay below the half. A 30 ms buffer
// is short of two 20 ms periods, 40 ms. A valid registry value does not rescue a malformed
// variable, which is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceDiagnostics,
    testing::Values(
        DiagnosisCase{"Success", {}, WavKind::None, Where::Environment, VN_SOURCE_TEST_SIGNAL, S_OK, kNone, kNone,
                      VN_ORIGIN_DEFAULT, L""},
        DiagnosisCase{"UnknownSource", {}, WavKind::None, Where::Environment, 7, VN_E_UNKNOWN_SOURCE, kNone, kNone,
                      VN_ORIGIN_DEFAULT, L""},
        DiagnosisCase{"RateNotANumber", {Env(VN_ENV_SAMPLE_RATE, L"abc")}, WavKind::None, Where::Environment,
                      VN_SOURCE_TEST_SIGNAL, VN_E_BAD_SETTING, VN_ENV_SAMPLE_RATE, kNone, VN_ORIGIN_ENVIRONMENT, L"abc"},
        DiagnosisCase{"ChannelsInTheRegistry", {Reg(VN_REG_CHANNELS, L"two")}, WavKind::None, Where::Environment,
                      VN_SOURCE_DEFAULT_DEVICE, VN_E_BAD_SETTING, VN_ENV_CHANNELS, kNone, VN_ORIGIN_REGISTRY, L"two"},
        DiagnosisCase{"TheEnvironmentIsNamedOverTheRegistry",
                      {Reg(VN_REG_PACING, L"realtime"), Env(VN_ENV_PACING, L"fast")}, WavKind::None, Where::Environment,
                      VN_SOURCE_TEST_SIGNAL, VN_E_BAD_SETTING, VN_ENV_PACING, kNone, VN_ORIGIN_ENVIRONMENT, L"fast"},
        DiagnosisCase{"TwelveBits", {Env(VN_ENV_BITS_PER_SAMPLE, L"12")}, WavKind::None, Where::Environment,
                      VN_SOURCE_TEST_SIGNAL, VN_E_BAD_SETTING, VN_ENV_BITS_PER_SAMPLE, kNone, VN_ORIGIN_ENVIRONMENT,
                      L"12"},
        DiagnosisCase{"TheDefaultToneAboveHalfTheRate", {Env(VN_ENV_SAMPLE_RATE, L"1500")}, WavKind::None,
                      Where::Environment, VN_SOURCE_TEST_SIGNAL, VN_E_BAD_SETTING, VN_ENV_SIGNAL_FREQUENCY,
                      VN_ENV_SAMPLE_RATE, VN_ORIGIN_DEFAULT, L"997"},
        DiagnosisCase{"AToneFromTheRegistryAboveHalfTheRate",
                      {Env(VN_ENV_SAMPLE_RATE, L"8000"), Reg(VN_REG_SIGNAL_FREQUENCY, L"4000")}, WavKind::None,
                      Where::Environment, 0, VN_E_BAD_SETTING, VN_ENV_SIGNAL_FREQUENCY, VN_ENV_SAMPLE_RATE,
                      VN_ORIGIN_REGISTRY, L"4000"},
        DiagnosisCase{"ABufferOfLessThanTwoPeriods", {Env(VN_ENV_PERIOD_MS, L"20"), Env(VN_ENV_BUFFER_MS, L"30")},
                      WavKind::None, Where::Environment, 0, VN_E_BAD_SETTING, VN_ENV_BUFFER_MS, VN_ENV_PERIOD_MS,
                      VN_ORIGIN_ENVIRONMENT, L"30"},
        DiagnosisCase{"NoWavFile", {}, WavKind::None, Where::Environment, VN_SOURCE_WAV_FILE, VN_E_BAD_SETTING,
                      VN_ENV_WAV_FILE, kNone, VN_ORIGIN_DEFAULT, L""},
        DiagnosisCase{"AMissingWavFile", {}, WavKind::Missing, Where::Environment, VN_SOURCE_WAV_FILE,
                      HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), VN_ENV_WAV_FILE, kNone, VN_ORIGIN_ENVIRONMENT, nullptr},
        DiagnosisCase{"AJunkWavFileFromTheRegistry", {}, WavKind::Junk, Where::Registry, VN_SOURCE_WAV_FILE,
                      VN_E_WAV_FORMAT, VN_ENV_WAV_FILE, kNone, VN_ORIGIN_REGISTRY, nullptr},
        DiagnosisCase{"AWavFileOfAnotherFormat", {}, WavKind::Mono44100, Where::Environment, VN_SOURCE_WAV_FILE,
                      VN_E_WAV_FORMAT, VN_ENV_WAV_FILE, kNone, VN_ORIGIN_ENVIRONMENT, nullptr},
        DiagnosisCase{"AGoodWavFileLeavesNoFault", {}, WavKind::Matching, Where::Environment, VN_SOURCE_WAV_FILE, S_OK,
                      kNone, kNone, VN_ORIGIN_DEFAULT, L""}),
    CaseName());

TEST_F(LibraryDiagnostics, AValueOfAnUnusableTypeIsNamedWithAnEmptyValue) {
    CaseSettings settings;
    const BYTE raw[] = {1, 2, 3};
    settings.AddRaw(VN_REG_SIGNAL_LEVEL, REG_BINARY, raw, sizeof raw);
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library_);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), VN_E_BAD_SETTING);
    const Report report = LastFailure(Diagnostics(device.get()).get());
    EXPECT_STREQ(report.Fields.Setting, VN_ENV_SIGNAL_LEVEL);
    EXPECT_EQ(report.Fields.Origin, VN_ORIGIN_REGISTRY);
    // Binary data has no text to show, so the value is empty; the setting's name and the registry
    // origin are what lead to it.
    EXPECT_EQ(report.Value, L"");
}

TEST_F(LibraryDiagnostics, ASuccessClearsTheFailureBeforeIt) {
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library_);
    ASSERT_TRUE(device);
    {
        // The inner scope takes the bad rate away again, so the same device can open successfully
        // afterwards.
        ScopedVariable rate(VN_ENV_SAMPLE_RATE, L"fast");
        EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), VN_E_BAD_SETTING);
    }
    // Obtained once and used for the later calls too, which shows that it follows the device and
    // is not a snapshot of one failure.
    ComPtr<IRecordingDiagnostics> diagnostics = Diagnostics(device.get());
    EXPECT_EQ(LastFailure(diagnostics.get()).Fields.Result, VN_E_BAD_SETTING);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    EXPECT_EQ(LastFailure(diagnostics.get()).Fields.Result, S_OK);
    // The device is still open from the call before. This failure comes from no setting, yet it
    // replaces the recorded success.
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), VN_E_ALREADY_OPEN);
    EXPECT_EQ(LastFailure(diagnostics.get()).Fields.Result, VN_E_ALREADY_OPEN);
}

TEST_F(LibraryDiagnostics, AValueThatDoesNotFitIsMeasuredAndNotWritten) {
    ScopedVariable file(VN_ENV_WAV_FILE, L"C:\\a rather long name for a file.wav");
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library_);
    ASSERT_TRUE(device);
    ComPtr<IRecordingDiagnostics> diagnostics = Diagnostics(device.get());
    VNSETTINGREPORT report{};
    // Filled with seven letters, so the empty string expected below proves that the first
    // character was overwritten and no part of the path was copied.
    wchar_t value[8] = L"xxxxxxx";
    EXPECT_EQ(diagnostics->ReadSetting(VN_ENV_WAV_FILE, &report, value, 8), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // The path has 36 characters and one more for the terminating zero, so a caller can allocate
    // exactly this many and ask again.
    EXPECT_EQ(report.ValueChars, 37u);
    EXPECT_STREQ(value, L"");
    // A null buffer with a length of 0 only asks for the size. With a length of 1 the same null is
    // an error, as there is a claim of space but nowhere to write.
    EXPECT_EQ(diagnostics->ReadSetting(VN_ENV_WAV_FILE, &report, nullptr, 0), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(diagnostics->ReadSetting(VN_ENV_WAV_FILE, &report, nullptr, 1), E_POINTER);
    EXPECT_EQ(diagnostics->ReadSetting(nullptr, &report, value, 8), E_POINTER);
    EXPECT_EQ(diagnostics->GetLastFailure(nullptr, value, 8), E_POINTER);
}

struct ReadCase {
    const char* Name;
    std::vector<SettingValue> Settings;
    const wchar_t* Setting;
    // What the call itself returns. It differs from Result, the verdict on the setting: reading a
    // malformed value succeeds, and the report then carries VN_E_BAD_SETTING.
    HRESULT Returned;
    HRESULT Result;
    UINT32 Origin;
    const wchar_t* Value;
};

void PrintTo(const ReadCase& value, std::ostream* out) { *out << value.Name; }

class SettingOrigins : public LibraryDiagnostics, public testing::WithParamInterface<ReadCase> {};

TEST_P(SettingOrigins, AreToldWithTheValue) {
    const ReadCase& test = GetParam();
    CaseSettings settings;
    for (const SettingValue& setting : test.Settings) settings.Add(setting);
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library_);
    ASSERT_TRUE(device);
    VNSETTINGREPORT report{};
    wchar_t value[256] = L"?";
    ASSERT_EQ(Diagnostics(device.get())->ReadSetting(test.Setting, &report, value, 256), test.Returned);
    // A refused name has no report to compare, so the remaining columns of such a row are not
    // looked at.
    if (FAILED(test.Returned)) return;
    EXPECT_EQ(report.Result, test.Result);
    EXPECT_STREQ(report.Setting, test.Setting);
    EXPECT_STREQ(report.Bound, L"");
    EXPECT_EQ(report.Origin, test.Origin);
    EXPECT_STREQ(value, test.Value);
}

// A default is told as text like a stored value, so the rate reads 48000 and pacing gives its
// word. Where both sources hold a WAV path, the environment's is told. Nine channels are shown as
// stored with their origin, while a name that is no setting fails the call itself with
// E_INVALIDARG.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingOrigins,
    testing::Values(
        ReadCase{"ADefault", {}, VN_ENV_SAMPLE_RATE, S_OK, S_OK, VN_ORIGIN_DEFAULT, L"48000"},
        ReadCase{"AWordsDefault", {}, VN_ENV_PACING, S_OK, S_OK, VN_ORIGIN_DEFAULT, VN_PACING_REALTIME},
        ReadCase{"NoWavFile", {}, VN_ENV_WAV_FILE, S_OK, S_OK, VN_ORIGIN_DEFAULT, L""},
        ReadCase{"AWavFileFromTheRegistry", {Reg(VN_REG_WAV_FILE, L"C:\\take.wav")}, VN_ENV_WAV_FILE, S_OK, S_OK,
                 VN_ORIGIN_REGISTRY, L"C:\\take.wav"},
        ReadCase{"AWavFileFromTheEnvironment",
                 {Reg(VN_REG_WAV_FILE, L"C:\\take.wav"), Env(VN_ENV_WAV_FILE, L"tone.wav")}, VN_ENV_WAV_FILE, S_OK,
                 S_OK, VN_ORIGIN_ENVIRONMENT, L"tone.wav"},
        ReadCase{"AMalformedValue", {Env(VN_ENV_CHANNELS, L"9")}, VN_ENV_CHANNELS, S_OK, VN_E_BAD_SETTING,
                 VN_ORIGIN_ENVIRONMENT, L"9"},
        ReadCase{"ANameThatIsNoSetting", {}, L"VNINTRFC_VOLUME", E_INVALIDARG, S_OK, VN_ORIGIN_DEFAULT, L""}),
    CaseName());

}  // namespace
