// Result codes as the user reads them.
#pragma once

#include <windows.h>

#include <string>

// "0x80070003 (The system cannot find the path specified.)", or the code alone when
// neither the system nor the media runtime has a text for it.
std::wstring ErrorText(HRESULT hr);
