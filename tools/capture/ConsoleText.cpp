/*
 * Converts wide text to UTF-8 in two passes, one to measure and one to fill, and tells a console
 * from a redirected stream.
 */
#include "ConsoleText.h"

#include <windows.h>

#include <io.h>

void WriteText(FILE* stream, const std::wstring& text) {
    if (text.empty()) return;
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &utf8[0], bytes, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

bool IsConsole(FILE* stream) {
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // GetConsoleMode fails for a file or a pipe, which makes it the test.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
