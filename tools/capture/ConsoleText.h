// Text for the console or a pipe, written as UTF-8 (the tool sets the console's code
// page to match) and flushed at once, so progress shows while it happens.
#pragma once

#include <cstdio>
#include <string>

void WriteText(FILE* stream, const std::wstring& text);
// True when the stream is a console window rather than a file or a pipe.
bool IsConsole(FILE* stream);
