#include "WavFileFault.h"

#include "Handles.h"
#include "PrintedText.h"

#include <windows.h>
#include <mmreg.h>

#include <cstring>

namespace {

constexpr DWORD RiffHeaderBytes = 12;
constexpr DWORD ChunkHeaderBytes = 8;
constexpr DWORD ExtensibleBytes = 40;
constexpr DWORD SubFormatOffset = 24;

DWORD ReadAt(HANDLE file, LONGLONG offset, void* into, DWORD bytes) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    DWORD got = 0;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN) || !ReadFile(file, into, bytes, &got, nullptr)) return 0;
    return got;
}

DWORD Little32(const BYTE* bytes) {
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
}

std::wstring EncodingName(WORD tag) {
    switch (tag) {
    case WAVE_FORMAT_IEEE_FLOAT:
        return L"32- or 64-bit floating point";
    case WAVE_FORMAT_ADPCM:
    case WAVE_FORMAT_IMA_ADPCM:
        return L"ADPCM";
    case WAVE_FORMAT_ALAW:
        return L"A-law";
    case WAVE_FORMAT_MULAW:
        return L"mu-law";
    case WAVE_FORMAT_MPEGLAYER3:
        return L"MP3";
    default:
        return PrintedText(L"the encoding of format tag 0x%04X", tag);
    }
}

WavFileFault Fault(const std::wstring& text) { return {text, false}; }

std::wstring CutShort(LONGLONG size, const wchar_t* where) {
    return PrintedText(L"is cut short: the file ends after %lld bytes, %ls", size, where);
}

}  // namespace

WavFileFault FindWavFileFault(const std::wstring& path) {
    const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size)) return {};
    if (size.QuadPart == 0) return Fault(L"is not a WAV file: it is empty");
    BYTE riff[RiffHeaderBytes] = {};
    const DWORD got = ReadAt(file.get(), 0, riff, sizeof riff);
    const bool riffSoFar = std::memcmp(riff, "RIFF", got < 4 ? got : 4) == 0 &&
                           (got <= 8 || std::memcmp(riff + 8, "WAVE", got - 8) == 0);
    if (got < RiffHeaderBytes && riffSoFar) return Fault(CutShort(size.QuadPart, L"within its RIFF header"));
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Fault(L"is not a WAV file: it does not begin with RIFF and WAVE");
    }
    bool formatSeen = false;
    for (LONGLONG at = RiffHeaderBytes;;) {
        BYTE chunk[ChunkHeaderBytes] = {};
        if (ReadAt(file.get(), at, chunk, sizeof chunk) < sizeof chunk) {
            return Fault(CutShort(size.QuadPart, formatSeen ? L"before its data chunk" : L"before its format chunk"));
        }
        const DWORD bytes = Little32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            BYTE format[ExtensibleBytes] = {};
            const DWORD wanted = bytes < sizeof format ? bytes : sizeof format;
            if (bytes < sizeof(PCMWAVEFORMAT) || ReadAt(file.get(), at + ChunkHeaderBytes, format, wanted) < wanted) {
                return Fault(CutShort(size.QuadPart, L"within its format chunk"));
            }
            WORD tag = static_cast<WORD>(format[0] | format[1] << 8);
            if (tag == WAVE_FORMAT_EXTENSIBLE && wanted == ExtensibleBytes) {
                tag = static_cast<WORD>(format[SubFormatOffset] | format[SubFormatOffset + 1] << 8);
            }
            if (tag != WAVE_FORMAT_PCM) return {L"holds audio in " + EncodingName(tag) + L", not in integer PCM", true};
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen) return Fault(L"is not a WAV file that can be read: its data chunk comes before its format");
            return {};
        }
        at += ChunkHeaderBytes + static_cast<LONGLONG>(bytes) + (bytes & 1);
    }
}
