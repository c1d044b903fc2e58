/*
 * Walks the chunks of a WAV file until the data chunk, having required a fmt chunk equal to the
 * configured format before it, and then hands out whole frames from there. Opening leaves the file
 * positioned at the first sample, and each read simply continues from that position, with a count
 * of the bytes left as the only other state.
 */
#include "WavReader.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <algorithm>
#include <cstring>

namespace {

// Read straight from the file, so the layout must stay at 8 bytes: the offsets in Open are
// computed from its size.
struct ChunkHeader {
    char Id[4];
    UINT32 Size;
};

// A short read counts as failure, which is how a file that ends inside a header is noticed.
bool ReadExactly(HANDLE file, void* into, DWORD bytes) {
    DWORD got = 0;
    return ReadFile(file, into, bytes, &got, nullptr) && got == bytes;
}

bool SeekTo(HANDLE file, UINT64 offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != 0;
}

bool IsId(const char (&id)[4], const char* expected) { return memcmp(id, expected, 4) == 0; }

// Compares a fmt chunk with the configured format; every bit of a sample must be valid.
// A PCM chunk that differs goes to fileFormat, when given.
bool FormatMatches(const BYTE* chunk, UINT32 size, const PcmLayout& format, WAVEFORMATEXTENSIBLE* fileFormat) {
    PcmBlock block;
    if (FAILED(PcmBlock::Read(chunk, size, &block))) return false;
    if (block.Layout == format && block.ValidBitsPerSample == format.BitsPerSample) return true;
    if (fileFormat != nullptr) {
        block.Layout.WriteExtensible(block.Extensible ? block.ChannelMask : DefaultChannelMask(block.Layout.Channels), fileFormat);
        fileFormat->Samples.wValidBitsPerSample = block.ValidBitsPerSample;
    }
    return false;
}

}  // namespace

HRESULT WavReader::Open(const std::wstring& path, const PcmLayout& format, std::unique_ptr<WavReader>* out,
                        WAVEFORMATEXTENSIBLE* fileFormat) {
    // Sharing for reading only keeps others from opening the file for writing meanwhile, so the
    // size taken below stays true.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !file);
    LARGE_INTEGER size{};
    RETURN_HR_IF(HResultFromLastError(), !GetFileSizeEx(file.get(), &size));
    const auto fileEnd = static_cast<UINT64>(size.QuadPart);
    ChunkHeader riff;
    char wave[4];
    RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), &riff, sizeof riff) || !IsId(riff.Id, "RIFF"));
    RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), wave, sizeof wave) || memcmp(wave, "WAVE", 4) != 0);
    // Extents are 64-bit: a size of 0xFFFFFFFF plus its pad byte must not wrap.
    const UINT64 riffEnd = sizeof riff + static_cast<UINT64>(riff.Size);
    const UINT64 chunkLimit = std::min(fileEnd, riffEnd);

    bool formatSeen = false;
    for (UINT64 at = sizeof riff + sizeof wave;;) {
        ChunkHeader chunk;
        RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), &chunk, sizeof chunk));
        const UINT64 body = at + sizeof chunk;
        if (IsId(chunk.Id, "data")) {
            RETURN_HR_IF(VN_E_WAV_FORMAT, !formatSeen);
            // A recorder that never finalised its header leaves the size open: the file's
            // end bounds the data, and so does the RIFF size where it covers some of it.
            const UINT64 end = riffEnd > body ? chunkLimit : fileEnd;
            // In a 1044-byte file whose RIFF and data sizes are both 0xFFFFFFFF, with data
            // starting at 44, the end is 1044 and 1000 bytes remain.
            const UINT64 dataBytes = std::min<UINT64>(chunk.Size, end - body);
            out->reset(new WavReader(std::move(file), format.FrameBytes(), dataBytes));
            return S_OK;
        }
        // Chunks are padded to an even size.
        const UINT64 next = body + chunk.Size + (chunk.Size & 1u);
        // Each step moves on by at least the 8 header bytes and may not pass the limit, so the
        // loop ends.
        RETURN_HR_IF(VN_E_WAV_FORMAT, next > chunkLimit);
        if (IsId(chunk.Id, "fmt ")) {
            BYTE block[sizeof(WAVEFORMATEXTENSIBLE)] = {};
            // A longer fmt chunk is cut to the 40 bytes that the structure holds; the seek below
            // skips the rest, and any pad byte.
            const UINT32 kept = std::min<UINT32>(chunk.Size, sizeof block);
            RETURN_HR_IF(VN_E_WAV_FORMAT, !ReadExactly(file.get(), block, kept));
            RETURN_HR_IF(VN_E_WAV_FORMAT, !FormatMatches(block, kept, format, fileFormat));
            formatSeen = true;
        }
        RETURN_HR_IF(VN_E_WAV_FORMAT, !SeekTo(file.get(), next));
        at = next;
    }
}

// A trailing partial frame is dropped: with 4-byte frames, 1002 bytes become 1000. bytesLeft_
// stays a multiple of the frame size from here on.
WavReader::WavReader(UniqueFile file, UINT32 frameBytes, UINT64 dataBytes)
    : file_(std::move(file)), frameBytes_(frameBytes), bytesLeft_(dataBytes - dataBytes % frameBytes) {}

UINT32 WavReader::Produce(BYTE* out, UINT32 frames) {
    const auto wanted = static_cast<DWORD>(std::min<UINT64>(static_cast<UINT64>(frames) * frameBytes_, bytesLeft_));
    DWORD got = 0;
    if (wanted == 0 || !ReadFile(file_.get(), out, wanted, &got, nullptr)) return 0;
    got -= got % frameBytes_;
    bytesLeft_ -= got;
    // A short read may have stopped inside a frame, and reading on from there would shift every
    // later sample. So the file counts as finished: of 1000 bytes wanted and 998 got, 249 frames
    // are delivered and nothing follows.
    if (got < wanted) bytesLeft_ = 0;
    return got / frameBytes_;
}
