#include "WavFileWriter.h"

#include "Handles.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>

namespace {

void Append(std::vector<BYTE>& out, const void* data, size_t bytes) {
    const auto* raw = static_cast<const BYTE*>(data);
    out.insert(out.end(), raw, raw + bytes);
}

void AppendChunkHeader(std::vector<BYTE>& out, const char* id, UINT32 size) {
    Append(out, id, 4);
    Append(out, &size, sizeof size);
}

}  // namespace

bool WriteWavFile(const std::wstring& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
    const UINT32 formatBytes = sizeof(WAVEFORMATEX) + format.cbSize;
    std::vector<BYTE> file;
    AppendChunkHeader(file, "RIFF", static_cast<UINT32>(4 + 8 + formatBytes + 8 + data.size()));
    Append(file, "WAVE", 4);
    AppendChunkHeader(file, "fmt ", formatBytes);
    Append(file, &format, formatBytes);
    AppendChunkHeader(file, "data", static_cast<UINT32>(data.size()));
    Append(file, data.data(), data.size());
    const UniqueFile handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!handle) return false;
    DWORD written = 0;
    return WriteFile(handle.get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr) &&
           written == file.size();
}

WAVEFORMATEX PlainPcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.wBitsPerSample = bits;
    return format;
}

WAVEFORMATEXTENSIBLE ExtensiblePcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format = PlainPcm(channels, rate, bits);
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = bits;
    format.dwChannelMask = channels == 1 ? 0x4 : 0x3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return format;
}

std::wstring TemporaryPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"vnintrfc-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}
