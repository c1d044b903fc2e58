#include "DeviceSettings.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <cstring>
#include <optional>
#include <vector>

const wchar_t kSettingsKey[] = L"Software\\Varnock\\VNIntrfc";

namespace {

// A setting's raw value: its text, or a REG_DWORD.
struct RawValue {
    std::wstring Text;
    std::optional<DWORD> Number;
};

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
    std::vector<wchar_t> text(256);
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return std::nullopt;
        if (length < text.size()) return std::wstring(text.data(), length);
        text.resize(length);
    }
}

// nullopt: no such value. A value of an unusable type reads as malformed text.
std::optional<RawValue> RegistryValue(const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<BYTE> data(bytes + sizeof(wchar_t));
    bytes = static_cast<DWORD>(data.size());
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &bytes) !=
        ERROR_SUCCESS) {
        return RawValue{L"?", std::nullopt};
    }
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, data.data(), sizeof number);
        return RawValue{{}, number};
    }
    if (type == REG_SZ) return RawValue{reinterpret_cast<const wchar_t*>(data.data()), std::nullopt};
    return RawValue{L"?", std::nullopt};
}

std::optional<RawValue> Lookup(const wchar_t* variable, const wchar_t* value) {
    if (auto text = EnvironmentValue(variable)) return RawValue{*text, std::nullopt};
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
    if (raw->Number) {
        number = low < 0 ? static_cast<INT64>(static_cast<INT32>(*raw->Number)) : static_cast<INT64>(*raw->Number);
    } else {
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
    if (raw->Number) return false;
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
    if (raw->Number || raw->Text.empty()) return false;
    *out = raw->Text;
    return true;
}

bool BitsAllowed(WORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

DeviceSettings DefaultSettings() { return DeviceSettings{}; }

HRESULT ReadSettings(DeviceSettings* settings, const PcmFormat* format) {
    DeviceSettings read = DefaultSettings();
    bool counter = false;
    const bool wellFormed =
        ReadNumberInto(L"VNINTRFC_SAMPLE_RATE", L"SampleRate", 1000, 384000, &read.Format.SampleRate) &&
        ReadNumberInto(L"VNINTRFC_CHANNELS", L"Channels", 1, 8, &read.Format.Channels) &&
        ReadNumberInto(L"VNINTRFC_BITS_PER_SAMPLE", L"BitsPerSample", 8, 32, &read.Format.BitsPerSample) &&
        ReadChoice(L"VNINTRFC_SIGNAL", L"Signal", L"sine", L"counter", &counter) &&
        ReadNumberInto(L"VNINTRFC_SIGNAL_FREQUENCY", L"SignalFrequency", 1, 192000, &read.SignalFrequency) &&
        ReadNumberInto(L"VNINTRFC_SIGNAL_LEVEL", L"SignalLevel", -120, 0, &read.SignalLevel) &&
        ReadChoice(L"VNINTRFC_PACING", L"Pacing", L"realtime", L"unpaced", &read.Unpaced) &&
        ReadNumberInto(L"VNINTRFC_PERIOD_MS", L"PeriodMs", 1, 1000, &read.PeriodMs) &&
        ReadNumberInto(L"VNINTRFC_BUFFER_MS", L"BufferMs", 20, 60000, &read.BufferMs) &&
        ReadText(L"VNINTRFC_WAV_FILE", L"WavFile", &read.WavFile);
    RETURN_HR_IF(VN_E_BAD_SETTING, !wellFormed);
    if (format != nullptr) read.Format = *format;
    RETURN_HR_IF(VN_E_BAD_SETTING, !BitsAllowed(read.Format.BitsPerSample));
    RETURN_HR_IF(VN_E_BAD_SETTING, read.SignalFrequency * 2 >= read.Format.SampleRate);
    RETURN_HR_IF(VN_E_BAD_SETTING, read.PeriodFrames() == 0 || read.BufferMs < 2 * read.PeriodMs);
    read.Signal = counter ? SignalKind::Counter : SignalKind::Sine;
    *settings = read;
    return S_OK;
}
