// printf-style formatting into a wide string. The platform's dshow.h turns the C
// library's wide printf functions into errors (strsafe.h); this file stays clear of it.
#pragma once

#include <string>

std::wstring PrintedText(const wchar_t* format, ...);

// "0x1A2B".
std::wstring HexText(unsigned long value);

// The text in lower case, for comparisons that ignore case.
std::wstring LowerCaseText(std::wstring text);
