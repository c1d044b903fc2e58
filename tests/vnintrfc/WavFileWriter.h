// Writes WAV files for the tests: a canonical PCM file, an extensible one, or one
// whose header says something else.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

// The fmt chunk is the first sizeof(WAVEFORMATEX) + cbSize bytes of the block.
bool WriteWavFile(const std::wstring& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data);

WAVEFORMATEX PlainPcm(WORD channels, DWORD rate, WORD bits);
WAVEFORMATEXTENSIBLE ExtensiblePcm(WORD channels, DWORD rate, WORD bits);

// A fresh path under the process's temporary folder.
std::wstring TemporaryPath(const wchar_t* name);
