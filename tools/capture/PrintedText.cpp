#include "PrintedText.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>

std::wstring PrintedText(const wchar_t* format, ...) {
    wchar_t text[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vswprintf(text, sizeof text / sizeof text[0], format, arguments);
    va_end(arguments);
    return length >= 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::wstring HexText(unsigned long value) { return PrintedText(L"0x%lX", value); }

std::wstring LowerCaseText(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}
