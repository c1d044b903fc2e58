#include "DeviceSettings.h"

#include "EnvironmentText.h"
#include "Handles.h"
#include "Results.h"
#include "VNIntrfc.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The ring holds at least this many periods.
constexpr UINT32 kPeriodsInBuffer = 2;

// A setting's raw value, where it was found: text, a REG_DWORD, or a registry value
// that the library does not read (another type, or one that cannot be read), which no
// setting accepts.
struct RawValue {
    enum class Kind { Text, Number, Unreadable };
    Kind Type = Kind::Unreadable;
    std::wstring Text;
    DWORD Number = 0;
    UINT32 Origin = VN_ORIGIN_DEFAULT;
};

// The call returns the length without the terminator when the text fits, and the needed size with
// it when not: 300 characters first give 301, then 300 after the resize. It loops because the
// variable may grow in between. An empty variable also gives 0 and so counts as not set.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
    std::vector<wchar_t> text(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return std::nullopt;
        if (length < text.size()) return std::wstring(text.data(), length);
        text.resize(length);
    }
}

std::optional<std::wstring> Expanded(const std::wstring& text) {
    std::vector<wchar_t> expanded(text.size() + 1);
    for (;;) {
        const DWORD length =
            ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
        if (length == 0) return std::nullopt;
        if (length <= expanded.size()) return std::wstring(expanded.data());
        expanded.resize(length);
    }
}

// The settings' key, opened once for a whole reading, and asked for no value when it
// holds none: under this runtime every registry call is a round trip to its server. A
// key that is not there holds no values; one that cannot be opened makes every value
// unreadable.
class SettingsKey {
public:
    SettingsKey() {
        HKEY key = nullptr;
        status_ = RegOpenKeyExW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key);
        if (status_ != ERROR_SUCCESS) return;
        key_.reset(key);
        DWORD values = 0;
        if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) == ERROR_SUCCESS &&
            values == 0) {
            status_ = ERROR_FILE_NOT_FOUND;
        }
    }
    HKEY get() const { return key_.get(); }
    LSTATUS Status() const { return status_; }

private:
    UniqueRegistryKey key_;
    LSTATUS status_ = ERROR_FILE_NOT_FOUND;
};

// nullopt: no such value.
std::optional<RawValue> RegistryValue(const SettingsKey& key, const wchar_t* name) {
    const RawValue unreadable{RawValue::Kind::Unreadable, {}, 0, VN_ORIGIN_REGISTRY};
    if (key.Status() == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (key.Status() != ERROR_SUCCESS) return unreadable;
    DWORD type = 0;
    DWORD bytes = 0;
    const LSTATUS sized =
        RegGetValueW(key.get(), nullptr, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes);
    if (sized == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (sized != ERROR_SUCCESS) return unreadable;
    // Room for a terminating zero that a stored string may lack.
    std::vector<BYTE> data(bytes + sizeof(wchar_t));
    bytes = static_cast<DWORD>(data.size());
    if (RegGetValueW(key.get(), nullptr, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &bytes) !=
        ERROR_SUCCESS) {
        return unreadable;
    }
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
        RawValue number{RawValue::Kind::Number, {}, 0, VN_ORIGIN_REGISTRY};
        memcpy(&number.Number, data.data(), sizeof number.Number);
        return number;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return unreadable;
    const std::wstring stored = reinterpret_cast<const wchar_t*>(data.data());
    // An empty value counts as unset, as an empty environment variable does.
    if (stored.empty()) return std::nullopt;
    if (type == REG_SZ) return RawValue{RawValue::Kind::Text, stored, 0, VN_ORIGIN_REGISTRY};
    // Expansion would leave an undefined %NAME% in the value: it is refused as it is stored.
    const std::optional<std::wstring> text = Expanded(stored);
    if (!text || !FirstUndefinedVariable(stored).empty()) {
        return RawValue{RawValue::Kind::Unreadable, stored, 0, VN_ORIGIN_REGISTRY};
    }
    return RawValue{RawValue::Kind::Text, *text, 0, VN_ORIGIN_REGISTRY};
}

enum class SettingKind { Number, Word, Text };

// How one setting is named, read and shown. A word reads as 0 or 1, the index of
// the one of Words it equals exactly.
struct SettingRule {
    const wchar_t* Variable;
    const wchar_t* Registry;
    SettingKind Kind;
    INT64 Low;
    INT64 High;
    const wchar_t* Words[2];
    // The setting's value in a record, as text.
    std::wstring (*InUse)(const DeviceSettings&);
};

std::wstring SignalWord(const DeviceSettings& s) { return s.Signal == SignalKind::Counter ? VN_SIGNAL_COUNTER : VN_SIGNAL_SINE; }
std::wstring PacingWord(const DeviceSettings& s) { return s.Unpaced ? VN_PACING_UNPACED : VN_PACING_REALTIME; }
std::wstring PacingWaitWord(const DeviceSettings& s) {
    return s.PreciseWait ? VN_PACING_WAIT_PRECISE : VN_PACING_WAIT_TIMER;
}

const SettingRule kSampleRate{VN_ENV_SAMPLE_RATE, VN_REG_SAMPLE_RATE, SettingKind::Number, VN_MIN_SAMPLE_RATE, VN_MAX_SAMPLE_RATE, {},
                              [](const DeviceSettings& s) { return std::to_wstring(s.Format.SampleRate); }};
const SettingRule kChannels{VN_ENV_CHANNELS, VN_REG_CHANNELS, SettingKind::Number, 1, PcmLayout::MaxChannels, {},
                            [](const DeviceSettings& s) { return std::to_wstring(s.Format.Channels); }};
const SettingRule kBitsPerSample{VN_ENV_BITS_PER_SAMPLE, VN_REG_BITS_PER_SAMPLE, SettingKind::Number, 8, 32, {},
                                 [](const DeviceSettings& s) { return std::to_wstring(s.Format.BitsPerSample); }};
const SettingRule kSignal{VN_ENV_SIGNAL, VN_REG_SIGNAL, SettingKind::Word, 0, 1, {VN_SIGNAL_SINE, VN_SIGNAL_COUNTER},
                          SignalWord};
const SettingRule kSignalFrequency{VN_ENV_SIGNAL_FREQUENCY, VN_REG_SIGNAL_FREQUENCY, SettingKind::Number, 1, 192000, {},
                                   [](const DeviceSettings& s) { return std::to_wstring(s.SignalFrequency); }};
const SettingRule kSignalLevel{VN_ENV_SIGNAL_LEVEL, VN_REG_SIGNAL_LEVEL, SettingKind::Number, -120, 0, {},
                               [](const DeviceSettings& s) { return std::to_wstring(s.SignalLevel); }};
const SettingRule kPacing{VN_ENV_PACING, VN_REG_PACING, SettingKind::Word, 0, 1, {VN_PACING_REALTIME, VN_PACING_UNPACED},
                          PacingWord};
const SettingRule kPacingWait{VN_ENV_PACING_WAIT, VN_REG_PACING_WAIT, SettingKind::Word, 0, 1,
                              {VN_PACING_WAIT_TIMER, VN_PACING_WAIT_PRECISE}, PacingWaitWord};
const SettingRule kPeriodMs{VN_ENV_PERIOD_MS, VN_REG_PERIOD_MS, SettingKind::Number, VN_MIN_PERIOD_MS, VN_MAX_PERIOD_MS, {},
                            [](const DeviceSettings& s) { return std::to_wstring(s.PeriodMs); }};
const SettingRule kBufferMs{VN_ENV_BUFFER_MS, VN_REG_BUFFER_MS, SettingKind::Number, 20, 60000, {},
                            [](const DeviceSettings& s) { return std::to_wstring(s.BufferMs); }};
const SettingRule kWavFile{VN_ENV_WAV_FILE, VN_REG_WAV_FILE, SettingKind::Text, 0, 0, {},
                           [](const DeviceSettings& s) { return s.WavFile; }};

const SettingRule* const kRules[] = {&kSampleRate,     &kChannels,    &kBitsPerSample, &kSignal,   &kSignalFrequency,
                                     &kSignalLevel,    &kPacing,      &kPacingWait,    &kPeriodMs, &kBufferMs,
                                     &kWavFile};

std::optional<RawValue> Lookup(const SettingsKey& key, const SettingRule& rule) {
    if (auto text = EnvironmentValue(rule.Variable)) {
        return RawValue{RawValue::Kind::Text, *text, 0, VN_ORIGIN_ENVIRONMENT};
    }
    return RegistryValue(key, rule.Registry);
}

// A REG_DWORD is taken as signed where the range is, so that a negative level can be
// stored as one. A value of a type that the library does not read shows as empty text.
std::wstring RawText(const SettingRule& rule, const RawValue& raw) {
    if (raw.Type != RawValue::Kind::Number) return raw.Text;
    if (rule.Low < 0) return std::to_wstring(static_cast<INT32>(raw.Number));
    return std::to_wstring(raw.Number);
}

// Plain decimal digits with an optional minus sign; no spaces, no other characters.
std::optional<INT64> ParseInteger(const std::wstring& text) {
    size_t at = text.size() > 0 && text[0] == L'-' ? 1 : 0;
    // Ten digits at most keep the sum far inside 64 bits. A lone minus sign is refused.
    if (at == text.size() || text.size() - at > 10) return std::nullopt;
    INT64 magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < L'0' || text[at] > L'9') return std::nullopt;
        magnitude = magnitude * 10 + (text[at] - L'0');
    }
    return text[0] == L'-' ? -magnitude : magnitude;
}

// False for a malformed or out-of-range value. A number or a word goes to number, a
// text to text.
bool Parse(const SettingRule& rule, const RawValue& raw, INT64* number, std::wstring* text) {
    if (raw.Type == RawValue::Kind::Unreadable) return false;
    const bool isText = raw.Type == RawValue::Kind::Text;
    switch (rule.Kind) {
    case SettingKind::Number: {
        const std::optional<INT64> parsed = ParseInteger(RawText(rule, raw));
        if (!parsed || *parsed < rule.Low || *parsed > rule.High) return false;
        *number = *parsed;
        return true;
    }
    case SettingKind::Word:
        if (!isText) return false;
        for (INT64 index = 0; index < 2; ++index) {
            if (raw.Text == rule.Words[index]) {
                *number = index;
                return true;
            }
        }
        return false;
    case SettingKind::Text:
        if (!isText || raw.Text.empty()) return false;
        *text = raw.Text;
        return true;
    }
    return false;
}

SettingReading ReadingOf(const SettingRule& rule, const std::optional<RawValue>& raw, const DeviceSettings& inUse) {
    SettingReading reading;
    reading.Variable = rule.Variable;
    reading.Origin = raw ? raw->Origin : VN_ORIGIN_DEFAULT;
    reading.Value = raw ? RawText(rule, *raw) : rule.InUse(inUse);
    return reading;
}

// Reads settings into one record and keeps the first fault.
class SettingsReader {
public:
    explicit SettingsReader(DeviceSettings* settings) : settings_(*settings) {}

    template <class T>
    bool Number(const SettingRule& rule, T* field) {
        INT64 number = *field;
        std::wstring unused;
        if (!Read(rule, &number, &unused)) return false;
        *field = static_cast<T>(number);
        return true;
    }
    bool Word(const SettingRule& rule, bool* isSecond) { return Number(rule, isSecond); }
    bool Text(const SettingRule& rule, std::wstring* text) {
        INT64 unused = 0;
        return Read(rule, &unused, text);
    }
    // A value that the parse let through but that is not usable by itself, or (with
    // bound) not with the value of another setting.
    bool Require(bool holds, const SettingRule& rule, const SettingRule* bound) {
        if (holds) return true;
        fault_ = ReadingOf(rule, Lookup(key_, rule), settings_);
        fault_.Bound = bound != nullptr ? bound->Variable : nullptr;
        return false;
    }
    const SettingReading& Fault() const { return fault_; }

private:
    bool Read(const SettingRule& rule, INT64* number, std::wstring* text) {
        const std::optional<RawValue> raw = Lookup(key_, rule);
        if (!raw || Parse(rule, *raw, number, text)) return true;
        fault_ = ReadingOf(rule, raw, settings_);
        return false;
    }

    const DeviceSettings& settings_;
    const SettingsKey key_;
    SettingReading fault_;
};

}  // namespace

DeviceSettings DefaultSettings() { return DeviceSettings{}; }

HRESULT ReadSettings(DeviceSettings* settings, const HostSetup& host, SettingReading* fault, ToneRule tone) {
    DeviceSettings read = DefaultSettings();
    SettingsReader reader(&read);
    bool counter = false;
    // A format given by the host stands in for the three format settings, unread.
    if (host.Format) read.Format = *host.Format;
    const bool formatRead =
        host.Format || (reader.Number(kSampleRate, &read.Format.SampleRate) &&
                        reader.Number(kChannels, &read.Format.Channels) &&
                        reader.Number(kBitsPerSample, &read.Format.BitsPerSample));
    // A period given by the host stands in for the setting, unread, and the buffer
    // holds at least two of them.
    const auto periodAndBuffer = [&] {
        if (host.PeriodMs == 0) {
            return reader.Number(kPeriodMs, &read.PeriodMs) && reader.Number(kBufferMs, &read.BufferMs);
        }
        read.PeriodMs = host.PeriodMs;
        if (!reader.Number(kBufferMs, &read.BufferMs)) return false;
        read.BufferMs = std::max(read.BufferMs, kPeriodsInBuffer * read.PeriodMs);
        return true;
    };
    const bool wellFormed =
        formatRead && reader.Word(kSignal, &counter) &&
        reader.Number(kSignalFrequency, &read.SignalFrequency) && reader.Number(kSignalLevel, &read.SignalLevel) &&
        reader.Word(kPacing, &read.Unpaced) && reader.Word(kPacingWait, &read.PreciseWait) && periodAndBuffer() && reader.Text(kWavFile, &read.WavFile) &&
        reader.Require(PcmLayout::IsIntegerSampleSize(read.Format.BitsPerSample), kBitsPerSample, nullptr) &&
        reader.Require(tone == ToneRule::DoesNotApply || counter || read.SignalFrequency * 2 < read.Format.SampleRate,
                       kSignalFrequency, &kSampleRate) &&
        reader.Require(read.PeriodFrames() != 0, kPeriodMs, &kSampleRate) &&
        reader.Require(read.BufferMs >= kPeriodsInBuffer * read.PeriodMs, kBufferMs, &kPeriodMs);
    if (!wellFormed) {
        if (fault != nullptr) *fault = reader.Fault();
        return VN_E_BAD_SETTING;
    }
    read.Signal = counter ? SignalKind::Counter : SignalKind::Sine;
    *settings = read;
    return S_OK;
}

HRESULT ReadSetting(const wchar_t* variable, SettingReading* reading) {
    RETURN_HR_IF(E_POINTER, variable == nullptr || reading == nullptr);
    for (const SettingRule* rule : kRules) {
        if (wcscmp(rule->Variable, variable) != 0) continue;
        const std::optional<RawValue> raw = Lookup(SettingsKey(), *rule);
        *reading = ReadingOf(*rule, raw, DefaultSettings());
        INT64 number = 0;
        std::wstring text;
        return !raw || Parse(*rule, *raw, &number, &text) ? S_OK : VN_E_BAD_SETTING;
    }
    return E_INVALIDARG;
}
