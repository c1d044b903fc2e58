#include "DeviceSettings.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

// A setting's raw value: text, a REG_DWORD, or a registry value that the library does
// not read (another type, or one that cannot be read), which no setting accepts.
struct RawValue {
    enum class Kind { Text, Number, Unreadable };
    Kind Type = Kind::Unreadable;
    std::wstring Text;
    DWORD Number = 0;
};

const RawValue kUnreadable{};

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

// nullopt: no such value.
std::optional<RawValue> RegistryValue(const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    const LSTATUS sized =
        RegGetValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes);
    if (sized == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (sized != ERROR_SUCCESS) return kUnreadable;
    // Room for a terminating zero that a stored string may lack.
    std::vector<BYTE> data(bytes + sizeof(wchar_t));
    bytes = static_cast<DWORD>(data.size());
    if (RegGetValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &bytes) !=
        ERROR_SUCCESS) {
        return kUnreadable;
    }
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
        RawValue number{RawValue::Kind::Number, {}, 0};
        memcpy(&number.Number, data.data(), sizeof number.Number);
        return number;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return kUnreadable;
    std::optional<std::wstring> text = reinterpret_cast<const wchar_t*>(data.data());
    if (type == REG_EXPAND_SZ) text = Expanded(*text);
    if (!text) return kUnreadable;
    return RawValue{RawValue::Kind::Text, *text, 0};
}

std::optional<RawValue> Lookup(const wchar_t* variable, const wchar_t* value) {
    if (auto text = EnvironmentValue(variable)) return RawValue{RawValue::Kind::Text, *text, 0};
    return RegistryValue(value);
}

// Plain decimal digits with an optional minus sign; no spaces, no other characters.
std::optional<INT64> ParseInteger(const std::wstring& text) {
    size_t at = text.size() > 0 && text[0] == L'-' ? 1 : 0;
    if (at == text.size() || text.size() - at > 10) return std::nullopt;
    INT64 magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < L'0' || text[at] > L'9') return std::nullopt;
        magnitude = magnitude * 10 + (text[at] - L'0');
    }
    return text[0] == L'-' ? -magnitude : magnitude;
}

// A REG_DWORD is taken as signed so that a negative level can be stored as one.
bool ReadNumber(const wchar_t* variable, const wchar_t* value, INT64 low, INT64 high, INT64* out) {
    const auto raw = Lookup(variable, value);
    if (!raw) return true;
    std::optional<INT64> number;
    if (raw->Type == RawValue::Kind::Number) {
        number = low < 0 ? static_cast<INT64>(static_cast<INT32>(raw->Number)) : static_cast<INT64>(raw->Number);
    } else if (raw->Type == RawValue::Kind::Text) {
        number = ParseInteger(raw->Text);
    }
    if (!number || *number < low || *number > high) return false;
    *out = *number;
    return true;
}

template <class T>
bool ReadNumberInto(const wchar_t* variable, const wchar_t* value, INT64 low, INT64 high, T* field) {
    INT64 number = *field;
    if (!ReadNumber(variable, value, low, high, &number)) return false;
    *field = static_cast<T>(number);
    return true;
}

// One of two words, exactly as written.
bool ReadChoice(const wchar_t* variable, const wchar_t* value, const wchar_t* first, const wchar_t* second,
                bool* isSecond) {
    const auto raw = Lookup(variable, value);
    if (!raw) return true;
    if (raw->Type != RawValue::Kind::Text) return false;
    if (raw->Text == first) {
        *isSecond = false;
    } else if (raw->Text == second) {
        *isSecond = true;
    } else {
        return false;
    }
    return true;
}

bool ReadText(const wchar_t* variable, const wchar_t* value, std::wstring* out) {
    const auto raw = Lookup(variable, value);
    if (!raw) return true;
    if (raw->Type != RawValue::Kind::Text || raw->Text.empty()) return false;
    *out = raw->Text;
    return true;
}

}  // namespace

DeviceSettings DefaultSettings() { return DeviceSettings{}; }

HRESULT ReadSettings(DeviceSettings* settings, const PcmLayout* format) {
    DeviceSettings read = DefaultSettings();
    bool counter = false;
    const bool wellFormed =
        ReadNumberInto(VN_ENV_SAMPLE_RATE, VN_REG_SAMPLE_RATE, VN_MIN_SAMPLE_RATE, VN_MAX_SAMPLE_RATE,
                       &read.Format.SampleRate) &&
        ReadNumberInto(VN_ENV_CHANNELS, VN_REG_CHANNELS, 1, 8, &read.Format.Channels) &&
        ReadNumberInto(VN_ENV_BITS_PER_SAMPLE, VN_REG_BITS_PER_SAMPLE, 8, 32, &read.Format.BitsPerSample) &&
        ReadChoice(VN_ENV_SIGNAL, VN_REG_SIGNAL, VN_SIGNAL_SINE, VN_SIGNAL_COUNTER, &counter) &&
        ReadNumberInto(VN_ENV_SIGNAL_FREQUENCY, VN_REG_SIGNAL_FREQUENCY, 1, 192000, &read.SignalFrequency) &&
        ReadNumberInto(VN_ENV_SIGNAL_LEVEL, VN_REG_SIGNAL_LEVEL, -120, 0, &read.SignalLevel) &&
        ReadChoice(VN_ENV_PACING, VN_REG_PACING, VN_PACING_REALTIME, VN_PACING_UNPACED, &read.Unpaced) &&
        ReadNumberInto(VN_ENV_PERIOD_MS, VN_REG_PERIOD_MS, 1, 1000, &read.PeriodMs) &&
        ReadNumberInto(VN_ENV_BUFFER_MS, VN_REG_BUFFER_MS, 20, 60000, &read.BufferMs) &&
        ReadText(VN_ENV_WAV_FILE, VN_REG_WAV_FILE, &read.WavFile);
    RETURN_HR_IF(VN_E_BAD_SETTING, !wellFormed);
    if (format != nullptr) read.Format = *format;
    RETURN_HR_IF(VN_E_BAD_SETTING, !PcmLayout::IsIntegerSampleSize(read.Format.BitsPerSample));
    RETURN_HR_IF(VN_E_BAD_SETTING, read.SignalFrequency * 2 >= read.Format.SampleRate);
    RETURN_HR_IF(VN_E_BAD_SETTING, read.PeriodFrames() == 0 || read.BufferMs < 2 * read.PeriodMs);
    read.Signal = counter ? SignalKind::Counter : SignalKind::Sine;
    *settings = read;
    return S_OK;
}
