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

}  // namespace

void AppendChunk(std::vector<BYTE>& file, const char* id, UINT32 declaredSize, const std::vector<BYTE>& body) {
    Append(file, id, 4);
    Append(file, &declaredSize, sizeof declaredSize);
    Append(file, body.data(), body.size());
    if (body.size() % 2 != 0) file.push_back(0);
}

std::vector<BYTE> FormatChunk(const WAVEFORMATEX& format) {
    const auto* block = reinterpret_cast<const BYTE*>(&format);
    const UINT32 formatBytes = sizeof(WAVEFORMATEX) + format.cbSize;
    std::vector<BYTE> chunk;
    AppendChunk(chunk, "fmt ", formatBytes, std::vector<BYTE>(block, block + formatBytes));
    return chunk;
}

std::vector<BYTE> RiffWave(const std::vector<BYTE>& chunks, std::optional<UINT32> riffSize) {
    std::vector<BYTE> file;
    const UINT32 size = riffSize.value_or(static_cast<UINT32>(4 + chunks.size()));
    Append(file, "RIFF", 4);
    Append(file, &size, sizeof size);
    Append(file, "WAVE", 4);
    Append(file, chunks.data(), chunks.size());
    return file;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    const UniqueFile handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!handle) return false;
    DWORD written = 0;
    return WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool WriteWavFile(const std::wstring& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
    std::vector<BYTE> chunks = FormatChunk(format);
    AppendChunk(chunks, "data", static_cast<UINT32>(data.size()), data);
    return WriteFileBytes(path, RiffWave(chunks));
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
    // One channel is the front centre speaker, otherwise front left and front right.
    format.dwChannelMask = channels == 1 ? 0x4 : 0x3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return format;
}

std::wstring TemporaryPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The process id keeps test runs at the same time apart; within one process the same name
    // gives the same path.
    return std::wstring(folder) + L"vnintrfc-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}
