// Files for the tool's tests: a temporary file that is removed afterwards, reading a
// file back, and a builder of the little-endian bytes a WAV file should hold.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TempFile {
public:
    TempFile();
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

std::vector<BYTE> ReadFileBytes(const std::wstring& path);
// Creates or replaces the file with those bytes; false when it cannot.
bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes);

class LittleEndianBytes {
public:
    LittleEndianBytes& Tag(const char (&fourCharacters)[5]);
    LittleEndianBytes& U16(WORD value);
    LittleEndianBytes& U32(DWORD value);
    LittleEndianBytes& Append(const std::vector<BYTE>& bytes);
    // KSDATAFORMAT_SUBTYPE_PCM as it is stored.
    LittleEndianBytes& PcmSubFormat();

    const std::vector<BYTE>& Bytes() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};
