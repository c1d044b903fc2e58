#include "WavReader.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <algorithm>
#include <cstring>

namespace {

struct ChunkHeader {
    char Id[4];
    UINT32 Size;
};

bool ReadExactly(HANDLE file, void* into, DWORD bytes) {
    DWORD got = 0;
    return ReadFile(file, into, bytes, &got, nullptr) && got == bytes;
}

bool Skip(HANDLE file, UINT64 bytes) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(bytes);
    return SetFilePointerEx(file, distance, nullptr, FILE_CURRENT) != 0;
}

bool IsId(const char (&id)[4], const char* expected) { return memcmp(id, expected, 4) == 0; }

// Compares a fmt chunk with the configured format; every bit of a sample must be valid.
// A PCM chunk that differs goes to fileFormat, when given.
bool FormatMatches(const BYTE* chunk, UINT32 size, const PcmLayout& format, WAVEFORMATEXTENSIBLE* fileFormat) {
    PcmBlock block;
    if (FAILED(PcmBlock::Read(chunk, size, &block))) return false;
    if (block.Layout == format && block.ValidBitsPerSample == format.BitsPerSample) return true;
    if (fileFormat != nullptr) {
        block.Layout.WriteExtensible(block.Extensible ? block.ChannelMask : SpeakerMask(block.Layout.Channels), fileFormat);
        fileFormat->Samples.wValidBitsPerSample = block.ValidBitsPerSample;
    }
    return false;
}

}  // namespace

HRESULT WavReader::Open(const std::wstring& path, const PcmLayout& format, std::unique_ptr<WavReader>* out,
                        WAVEFORMATEXTENSIBLE* fileFormat) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return HResultFromLastError();
    }
    ChunkHeader riff;
    char wave[4];
    RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), &riff, sizeof riff) || !IsId(riff.Id, "RIFF"));
    RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), wave, sizeof wave) || memcmp(wave, "WAVE", 4) != 0);

    bool formatSeen = false;
    for (;;) {
        ChunkHeader chunk;
        RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), &chunk, sizeof chunk));
        // Chunks are padded to an even size.
        const UINT64 padded = chunk.Size + (chunk.Size & 1u);
        if (IsId(chunk.Id, "fmt ")) {
            BYTE block[sizeof(WAVEFORMATEXTENSIBLE)] = {};
            const UINT32 kept = std::min<UINT32>(chunk.Size, sizeof block);
            RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), block, kept));
            RETURN_HR_IF(VN_E_WAV_FORMAT, !FormatMatches(block, kept, format, fileFormat));
            RETURN_HR_IF(VN_E_WAV_FORMAT, !Skip(file.get(), padded - kept));
            formatSeen = true;
        } else if (IsId(chunk.Id, "data")) {
            RETURN_HR_IF(VN_E_WAV_FORMAT, !formatSeen);
            LARGE_INTEGER size{};
            LARGE_INTEGER here{};
            GetFileSizeEx(file.get(), &size);
            SetFilePointerEx(file.get(), LARGE_INTEGER{}, &here, FILE_CURRENT);
            // A streaming writer may leave the size open; the file's end is the limit.
            const UINT64 dataBytes = std::min<UINT64>(chunk.Size, size.QuadPart - here.QuadPart);
            out->reset(new WavReader(std::move(file), format.FrameBytes(), dataBytes));
            return S_OK;
        } else {
            RETURN_HR_IF(VN_E_WAV_FORMAT, !Skip(file.get(), padded));
        }
    }
}

WavReader::WavReader(UniqueHandle file, UINT32 frameBytes, UINT64 dataBytes)
    : file_(std::move(file)), frameBytes_(frameBytes), bytesLeft_(dataBytes - dataBytes % frameBytes) {}

UINT32 WavReader::Produce(BYTE* out, UINT32 frames) {
    const auto wanted = static_cast<DWORD>(std::min<UINT64>(static_cast<UINT64>(frames) * frameBytes_, bytesLeft_));
    DWORD got = 0;
    if (wanted == 0 || !ReadFile(file_.get(), out, wanted, &got, nullptr)) return 0;
    got -= got % frameBytes_;
    bytesLeft_ -= got;
    if (got < wanted) bytesLeft_ = 0;
    return got / frameBytes_;
}
