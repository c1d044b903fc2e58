#include "DeviceLibraryText.h"

#include "EnvironmentText.h"
#include "ErrorText.h"
#include "FullPath.h"
#include "PcmFormat.h"
#include "PrintedText.h"
#include "VNIntrfc.h"
#include "WavFileFault.h"

#include <audioclient.h>

#include <cwchar>
#include <set>

namespace {

const wchar_t SettingsKey[] = L"HKCU\\" VN_SETTINGS_KEY;

// A setting as the tool names it, what it takes, and the option that replaces it.
struct SettingText {
    const wchar_t* Variable;
    const wchar_t* Registry;
    const wchar_t* Takes;
    const wchar_t* Option;                       // null: no option replaces it
    DWORD (*Given)(const CaptureOptions&);       // the option's value, 0 when not given
};

DWORD NotAnOption(const CaptureOptions&) { return 0; }

const SettingText Settings[] = {
    {VN_ENV_SAMPLE_RATE, VN_REG_SAMPLE_RATE, L"a sample rate from 1000 to 384000 Hz", L"--rate",
     [](const CaptureOptions& o) { return o.SampleRate; }},
    {VN_ENV_CHANNELS, VN_REG_CHANNELS, L"1 to 8 channels", L"--channels",
     [](const CaptureOptions& o) { return static_cast<DWORD>(o.Channels); }},
    {VN_ENV_BITS_PER_SAMPLE, VN_REG_BITS_PER_SAMPLE, L"8, 16, 24 or 32 bits", L"--bits",
     [](const CaptureOptions& o) { return static_cast<DWORD>(o.BitsPerSample); }},
    {VN_ENV_SIGNAL, VN_REG_SIGNAL, VN_SIGNAL_SINE L" or " VN_SIGNAL_COUNTER, nullptr, NotAnOption},
    {VN_ENV_SIGNAL_FREQUENCY, VN_REG_SIGNAL_FREQUENCY, L"a frequency in Hz below half the sample rate", nullptr,
     NotAnOption},
    {VN_ENV_SIGNAL_LEVEL, VN_REG_SIGNAL_LEVEL, L"a level from -120 to 0 dBFS", nullptr, NotAnOption},
    {VN_ENV_PACING, VN_REG_PACING, VN_PACING_REALTIME L" or " VN_PACING_UNPACED, nullptr, NotAnOption},
    {VN_ENV_PERIOD_MS, VN_REG_PERIOD_MS, L"1 to 1000 ms", nullptr, NotAnOption},
    {VN_ENV_BUFFER_MS, VN_REG_BUFFER_MS, L"20 to 60000 ms and at least two periods", nullptr, NotAnOption},
    {VN_ENV_WAV_FILE, VN_REG_WAV_FILE, L"the path of a WAV file", nullptr, NotAnOption},
};

const SettingText* FindSetting(const std::wstring& variable) {
    for (const SettingText& setting : Settings) {
        if (variable == setting.Variable) return &setting;
    }
    return nullptr;
}

std::wstring Quoted(const std::wstring& text) { return L"'" + text + L"'"; }

std::wstring RegistryName(const SettingText& setting) {
    return std::wstring(L"the registry value ") + setting.Registry + L" under " + SettingsKey;
}

// Where a value came from: "VNINTRFC_SAMPLE_RATE", "--rate", "the registry value ...".
std::wstring SourceOf(const SettingText& setting, UINT32 origin, const CaptureOptions& options) {
    if (setting.Given(options) != 0) return setting.Option;
    if (origin == VN_ORIGIN_REGISTRY) return RegistryName(setting);
    if (origin == VN_ORIGIN_ENVIRONMENT) return setting.Variable;
    return std::wstring(setting.Variable) + L" not set: the default";
}

// The setting with its value and where it came from.
std::wstring SettingWithValue(const SettingText& setting, UINT32 origin, const std::wstring& value,
                              const CaptureOptions& options) {
    if (setting.Given(options) != 0) return std::wstring(setting.Option) + L" " + value;
    switch (origin) {
    case VN_ORIGIN_ENVIRONMENT:
        return std::wstring(L"the environment variable ") + setting.Variable + L"=" + value;
    case VN_ORIGIN_REGISTRY:
        if (value.empty()) {
            return RegistryName(setting) + (setting.Registry == std::wstring(VN_REG_WAV_FILE)
                                                ? L", not of type REG_SZ or REG_EXPAND_SZ,"
                                                : L", not of type REG_SZ or REG_DWORD,");
        }
        return RegistryName(setting) + L", " + Quoted(value) + L",";
    default:
        return std::wstring(setting.Variable) + L" (not set: the default " + value + L")";
    }
}

std::wstring Remedy(const SettingText& setting, UINT32 origin) {
    if (origin == VN_ORIGIN_REGISTRY) {
        return std::wstring(L"correct it, or delete it (reg delete ") + SettingsKey + L" /v " + setting.Registry + L" /f)";
    }
    return L"correct the variable or unset it";
}

// A value that is malformed by itself; a registry text may name a variable that the
// process does not have, which expansion would have left in it.
std::wstring MalformedText(const SettingReport& report, const SettingText& setting, const CaptureOptions& options) {
    const std::wstring undefined = report.Origin == VN_ORIGIN_REGISTRY ? FirstUndefinedVariable(report.Value) : L"";
    const std::wstring value = SettingWithValue(setting, report.Origin, report.Value, options);
    if (!undefined.empty()) {
        return value + L" names the variable %" + undefined + L"%, which this process does not have: define it, or " +
               Remedy(setting, report.Origin);
    }
    return value + L" is not " + setting.Takes + L": " + Remedy(setting, report.Origin);
}

double Number(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }

std::wstring BoundText(const SettingReport& report, const SettingText& setting, const CaptureOptions& options) {
    const SettingText* bound = FindSetting(report.Bound);
    if (bound == nullptr) return SettingWithValue(setting, report.Origin, report.Value, options) + L" is out of range";
    const std::wstring boundSource = SourceOf(*bound, report.BoundOrigin, options);
    const double value = Number(report.Value);
    const double limit = Number(report.BoundValue);
    if (report.Setting == VN_ENV_SIGNAL_FREQUENCY) {
        return PrintedText(L"the test signal's tone of %g Hz (", value) + SourceOf(setting, report.Origin, options) +
               PrintedText(L") needs a sample rate above %g Hz, and the rate is %g Hz (", 2 * value, limit) +
               boundSource +
               PrintedText(L"): lower %ls below %g Hz or raise the rate above %g Hz", VN_ENV_SIGNAL_FREQUENCY,
                           limit / 2, 2 * value);
    }
    if (report.Setting == VN_ENV_BUFFER_MS) {
        return PrintedText(L"a ring buffer of %g ms (", value) + SourceOf(setting, report.Origin, options) +
               PrintedText(L") holds less than two periods of %g ms (", limit) + boundSource +
               PrintedText(L"): raise %ls to at least %g or shorten the period", VN_ENV_BUFFER_MS, 2 * limit);
    }
    return SettingWithValue(setting, report.Origin, report.Value, options) + L" does not suit " +
           SettingWithValue(*bound, report.BoundOrigin, report.BoundValue, options) +
           PrintedText(L": it takes %ls", setting.Takes);
}

std::wstring FormatOptions(const PcmLayout& format) {
    return PrintedText(L"--rate %lu --channels %u --bits %u", static_cast<unsigned long>(format.SampleRate),
                       format.Channels, format.BitsPerSample);
}

std::wstring WavFileText(const SettingReport& report, const CaptureOptions& options, const PcmLayout* format) {
    const SettingText& setting = *FindSetting(VN_ENV_WAV_FILE);
    if (report.Value.empty() && report.Origin == VN_ORIGIN_DEFAULT) {
        return std::wstring(L"no WAV file is named for the replay: set ") + VN_ENV_WAV_FILE + L", or " +
               RegistryName(setting) + L", to the path of a PCM WAV file";
    }
    if (report.Result == VN_E_BAD_SETTING) return MalformedText(report, setting, options);
    const std::wstring file = DescribeWavFile(report);
    const DWORD attributes = GetFileAttributesW(FullPath(report.Value).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file + L", is a folder: name a WAV file";
    }
    const std::wstring convert = L"convert it, for example with sox in.wav -e signed-integer -b 16 out.wav";
    switch (report.Result) {
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
        return file + L", does not exist: correct the path";
    case VN_E_WAV_FORMAT:
        if (!report.FileFormatKnown) {
            const WavFileFault fault = FindWavFileFault(FullPath(report.Value));
            if (fault.Text.empty()) return file + L", is not a WAV file of integer PCM: " + convert;
            return file + L", " + fault.Text + (fault.Convertible ? L": " + convert : L": name a WAV file of integer PCM");
        }
        if (format == nullptr) return file + L", holds " + DescribePcmFormat(report.FileFormat.Layout) + L", another format";
        return file + L", holds " + DescribePcmFormat(report.FileFormat.Layout) + L", and the capture format is " +
               DescribePcmFormat(*format) + L": capture in the file's format (" +
               FormatOptions(report.FileFormat.Layout) + L")";
    default:
        return file + L", cannot be read: " + ErrorText(report.Result);
    }
}

std::wstring DeviceIndexText(DWORD openValue) {
    if (openValue >= VN_SOURCE_DEVICE(0) && openValue <= VN_SOURCE_DEVICE_LAST) {
        return PrintedText(L"%lu", static_cast<unsigned long>(openValue - VN_SOURCE_DEVICE(0)));
    }
    if (VNIsLoopbackOpenValue(openValue) && openValue != VN_SOURCE_LOOPBACK) {
        return PrintedText(L"%lu", static_cast<unsigned long>(openValue - VN_SOURCE_LOOPBACK_DEVICE(0)));
    }
    return HexText(openValue);
}

std::wstring SystemDeviceText(const SettingReport& report, const CaptureOptions& options, const PcmLayout* format) {
    switch (report.Result) {
    case VN_E_UNKNOWN_SOURCE:
        return L"the open value " + HexText(options.OpenValue) + L" names no source of the device library: --list "
                                                                 L"shows the sources";
    case VN_E_NO_DEVICE:
        return std::wstring(VNIsLoopbackOpenValue(options.OpenValue) ? L"there is no active render device "
                                                                     : L"there is no active recording device ") +
               DeviceIndexText(options.OpenValue) + L": --list shows the devices there are";
    case VN_E_NO_LOOPBACK:
        return L"the system offers no loopback of the render device and lists no monitor of it as a recording "
               L"device: record a monitor device (--list), or choose another source";
    case HRESULT_FROM_WIN32(ERROR_NOT_FOUND):
        return L"the system has no default recording device: connect one (under Wine, start a sound server), or "
               L"choose another source (--list)";
    case VN_E_NO_SOUND_SYSTEM:
        return NoSoundSystemText();
    case E_ACCESSDENIED:
        return L"the system refused access to the recording device: allow this program to use the microphone";
    case AUDCLNT_E_DEVICE_IN_USE:
        return L"another program holds the recording device for itself: close it, or choose another device";
    case VN_E_RATE_UNSUPPORTED: {
        const SettingText& rate = *FindSetting(VN_ENV_SAMPLE_RATE);
        const std::wstring asked = format != nullptr ? PrintedText(L"%lu Hz", static_cast<unsigned long>(format->SampleRate))
                                                     : std::wstring(L"the rate asked");
        return L"the recording device cannot deliver " + asked + L" (" + SourceOf(rate, report.Origin, options) +
               L"): choose another rate (--rate)";
    }
    case VN_E_DEVICE_FORMAT:
        return L"the recording device's own format cannot be converted: choose another device (--list)";
    default:
        return L"the device library failed: " + ErrorText(report.Result);
    }
}

}  // namespace

std::wstring NoSoundSystemText() {
    return L"no sound system answers, so there are no recording devices (under Wine: no sound server runs, or "
           L"Wine's audio driver does not reach it): start one, such as PulseAudio or PipeWire, or capture the "
           L"test signal (--device test)";
}

std::wstring DescribeWavFile(const SettingReport& wavFile) {
    const SettingText& setting = *FindSetting(VN_ENV_WAV_FILE);
    const std::wstring namer = wavFile.Origin == VN_ORIGIN_REGISTRY ? RegistryName(setting)
                                                                     : std::wstring(VN_ENV_WAV_FILE);
    return L"the WAV file " + FullPath(wavFile.Value) + L", named by " + namer;
}

std::wstring ExplainDeviceFailure(const SettingReport& report, const CaptureOptions& options,
                                  const PcmLayout* format) {
    const std::wstring code = PrintedText(L" (0x%08lX)", static_cast<unsigned long>(report.Result));
    const SettingText* setting = FindSetting(report.Setting);
    if (setting == nullptr) return SystemDeviceText(report, options, format) + code;
    if (report.Setting == VN_ENV_WAV_FILE) return WavFileText(report, options, format) + code;
    if (report.Result == VN_E_RATE_UNSUPPORTED) return SystemDeviceText(report, options, format) + code;
    if (!report.Bound.empty()) return BoundText(report, *setting, options) + code;
    return MalformedText(report, *setting, options) + code;
}

std::vector<DeviceSourceInfo> NumberDuplicateNames(std::vector<DeviceSourceInfo> sources) {
    std::set<std::wstring> taken;
    for (DeviceSourceInfo& source : sources) {
        const std::wstring name = source.Name;
        for (int number = 2; !taken.insert(LowerCaseText(source.Name)).second; ++number) {
            source.Name = name + L" #" + std::to_wstring(number);
        }
    }
    return sources;
}

std::wstring ExplainLibraryFailure(const DeviceLibraryClient& library, HRESULT failure) {
    if (failure == DeviceLibraryClient::LibraryMissing) {
        return L"the device library " + library.Path() + L" is missing or does not load";
    }
    if (failure == DeviceLibraryClient::EntryMissing) {
        return L"the device library " + library.Path() + L" is too old for this tool";
    }
    return L"VNIntrfc.dll failed: " + ErrorText(failure);
}
