#include "ScopedSettings.h"

#include "VNIntrfc.h"

ScopedVariable::ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t text[1024];
    const DWORD length = GetEnvironmentVariableW(name, text, 1024);
    // On success the length excludes the terminator; from 1024 up it is the size needed and text
    // holds no usable value.
    if (length > 0 && length < 1024) previous_ = std::wstring(text, length);
    SetEnvironmentVariableW(name, value);
}

// A null value removes the variable, which restores the state of one that was not set before.
ScopedVariable::~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr); }

ScopedRegistryValue::ScopedRegistryValue(const wchar_t* name, DWORD number)
    : ScopedRegistryValue(name, REG_DWORD, &number, sizeof number) {}

// A REG_SZ is stored with its terminator, hence the + 1: "ab" takes 6 bytes.
ScopedRegistryValue::ScopedRegistryValue(const wchar_t* name, const std::wstring& text)
    : ScopedRegistryValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) {}

ScopedRegistryValue::ScopedRegistryValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    : name_(name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name, RRF_RT_ANY | RRF_NOEXPAND, &previousType_, nullptr,
                     &size) == ERROR_SUCCESS) {
        previous_.resize(size);
        existed_ = RegGetValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name, RRF_RT_ANY | RRF_NOEXPAND, &previousType_,
                                previous_.data(), &size) == ERROR_SUCCESS;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name, type, data, bytes);
}

ScopedRegistryValue::~ScopedRegistryValue() {
    if (existed_) {
        RegSetKeyValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name_.c_str(), previousType_, previous_.data(),
                        static_cast<DWORD>(previous_.size()));
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, VN_SETTINGS_KEY, name_.c_str());
    }
}
