// Writes WAV files for the tests: a canonical PCM file, an extensible one, one whose
// header says something else, or one put together chunk by chunk with sizes that lie.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <optional>
#include <string>
#include <vector>

// The fmt chunk is the first sizeof(WAVEFORMATEX) + cbSize bytes of the block.
bool WriteWavFile(const std::wstring& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data);

WAVEFORMATEX PlainPcm(WORD channels, DWORD rate, WORD bits);
WAVEFORMATEXTENSIBLE ExtensiblePcm(WORD channels, DWORD rate, WORD bits);

// Appends a chunk header that declares declaredSize, then body and, for an odd body,
// the pad byte.
void AppendChunk(std::vector<BYTE>& file, const char* id, UINT32 declaredSize, const std::vector<BYTE>& body);
// A chunk of the fmt block, as WriteWavFile writes it.
std::vector<BYTE> FormatChunk(const WAVEFORMATEX& format);
// "RIFF", its size (by default the true one), "WAVE", then the chunks.
std::vector<BYTE> RiffWave(const std::vector<BYTE>& chunks, std::optional<UINT32> riffSize = std::nullopt);
bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes);

// A fresh path under the process's temporary folder.
std::wstring TemporaryPath(const wchar_t* name);
