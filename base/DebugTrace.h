// The trace hook. Nothing depends on it; a build with HALCYRA_TRACE sends the
// messages to the debugger output, every other build compiles them away.
#pragma once

#ifdef HALCYRA_TRACE
#include <windows.h>
#include <cstdarg>
#include <cstdio>

inline void DebugTrace(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
}
#else
inline void DebugTrace(const char*, ...) {}
#endif
