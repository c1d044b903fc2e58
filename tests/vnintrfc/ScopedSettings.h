// Settings of the library for the length of one test: an environment variable of
// this process or a value under the library's registry key, put back afterwards.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

class ScopedRegistryValue {
public:
    // A REG_DWORD, a REG_SZ, or a value of the given type and raw bytes.
    ScopedRegistryValue(const wchar_t* name, DWORD number);
    ScopedRegistryValue(const wchar_t* name, const std::wstring& text);
    ScopedRegistryValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes);
    ~ScopedRegistryValue();
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

private:
    std::wstring name_;
    bool existed_ = false;
    DWORD previousType_ = 0;
    std::vector<BYTE> previous_;
};
