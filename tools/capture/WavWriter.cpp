#include "WavWriter.h"

#include "Results.h"

#include <algorithm>

namespace {

constexpr ULONG ChunkHeaderBytes = 8;
// "WAVE", then the headers of the format and data chunks.
constexpr ULONG FixedRiffBytes = 4 + ChunkHeaderBytes + ChunkHeaderBytes;

// Plain PCM gets the 16-byte classic chunk that every reader knows; other blocks are
// written with their extension, as long as the block really carries it.
HRESULT FormatChunkBytes(const WAVEFORMATEX* format, ULONG formatBytes, ULONG* chunkBytes) {
    RETURN_HR_IF(E_INVALIDARG, formatBytes < sizeof(PCMWAVEFORMAT) || format->nBlockAlign == 0);
    if (format->wFormatTag == WAVE_FORMAT_PCM) {
        *chunkBytes = sizeof(PCMWAVEFORMAT);
        return S_OK;
    }
    RETURN_HR_IF(E_INVALIDARG, formatBytes < sizeof(WAVEFORMATEX) || sizeof(WAVEFORMATEX) + format->cbSize > formatBytes);
    *chunkBytes = sizeof(WAVEFORMATEX) + format->cbSize;
    return S_OK;
}

}  // namespace

ULONGLONG WavWriter::RiffDataLimit(ULONG formatChunkBytes) {
    // One byte stays free for the pad byte that an odd data size needs.
    return 0xFFFFFFFFull - FixedRiffBytes - formatChunkBytes - (formatChunkBytes & 1) - 1;
}

WavWriter::WavWriter(ULONGLONG dataLimit, DWORD refreshMilliseconds)
    : requestedLimit_(dataLimit), refreshMilliseconds_(refreshMilliseconds) {}

WavWriter::~WavWriter() { Close(); }

HRESULT WavWriter::Open(const std::wstring& path, const WAVEFORMATEX* format, ULONG formatBytes, Existing existing) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    RETURN_HR_IF(E_UNEXPECTED, IsOpen());
    ULONG formatChunk = 0;
    RETURN_IF_FAILED(FormatChunkBytes(format, formatBytes, &formatChunk));

    const DWORD disposition = existing == Existing::KeepUntilData ? OPEN_ALWAYS : CREATE_ALWAYS;
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    RETURN_HR_IF(HResultFromLastError(), !file_);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    path_ = path;
    onDisk_ = GetFileType(file_.get()) == FILE_TYPE_DISK;
    keeping_ = existing == Existing::KeepUntilData && existed && onDisk_;
    format_.assign(reinterpret_cast<const BYTE*>(format), reinterpret_cast<const BYTE*>(format) + formatChunk);
    refreshBytes_ = static_cast<ULONGLONG>(format->nAvgBytesPerSec) * refreshMilliseconds_ / 1000;
    refreshedBytes_ = 0;
    failure_ = S_OK;
    dataBytes_ = 0;
    lastRefresh_ = GetTickCount64();
    const ULONGLONG limit = std::min(requestedLimit_, RiffDataLimit(formatChunk));
    dataLimit_ = limit - limit % format->nBlockAlign;
    dataSizeOffset_ = static_cast<LONG>(12 + ChunkHeaderBytes + formatChunk + (formatChunk & 1) + 4);
    if (keeping_) return S_OK;
    const HRESULT hr = WriteHeader();
    if (FAILED(hr)) Discard();
    return hr;
}

// The sizes of an empty file until a refresh writes the real ones.
HRESULT WavWriter::WriteHeader() {
    const DWORD riffBytes = RiffBytes(true);
    const DWORD formatChunk = static_cast<DWORD>(format_.size());
    const BYTE pad = 0;
    const DWORD zero = 0;
    HRESULT hr = WriteAll("RIFF", 4);
    if (SUCCEEDED(hr)) hr = WriteAll(&riffBytes, 4);
    if (SUCCEEDED(hr)) hr = WriteAll("WAVEfmt ", 8);
    if (SUCCEEDED(hr)) hr = WriteAll(&formatChunk, 4);
    if (SUCCEEDED(hr)) hr = WriteAll(format_.data(), formatChunk);
    if (SUCCEEDED(hr) && (formatChunk & 1) != 0) hr = WriteAll(&pad, 1);
    if (SUCCEEDED(hr)) hr = WriteAll("data", 4);
    if (SUCCEEDED(hr)) hr = WriteAll(&zero, 4);
    return hr;
}

HRESULT WavWriter::Write(const BYTE* data, DWORD bytes, DWORD* written) {
    RETURN_HR_IF_NULL(E_POINTER, written);
    *written = 0;
    RETURN_HR_IF(E_UNEXPECTED, !IsOpen());
    RETURN_IF_FAILED(failure_);
    RETURN_HR_IF(E_POINTER, data == nullptr && bytes != 0);
    const DWORD room = static_cast<DWORD>(std::min<ULONGLONG>(bytes, dataLimit_ - dataBytes_));
    if (room != 0 && keeping_) {
        // The first audio replaces the file that was there.
        RETURN_IF_FAILED(Seek(0));
        if (!SetEndOfFile(file_.get())) return Remember(HResultFromLastError());
        keeping_ = false;
        RETURN_IF_FAILED(WriteHeader());
    }
    if (room != 0) {
        RETURN_IF_FAILED(WriteAll(data, room));
        dataBytes_ += room;
        *written = room;
    }
    // By the clock for a trickle, by the audio for a burst that catches up.
    if (GetTickCount64() - lastRefresh_ >= refreshMilliseconds_ || dataBytes_ - refreshedBytes_ >= refreshBytes_) {
        RETURN_IF_FAILED(Refresh());
    }
    return room == bytes ? S_OK : S_FALSE;
}

HRESULT WavWriter::Refresh() {
    RETURN_HR_IF(E_UNEXPECTED, !IsOpen());
    RETURN_IF_FAILED(failure_);
    // A pipe or a device cannot go back to the header; a kept file has none yet.
    if (!onDisk_ || keeping_) return S_FALSE;
    lastRefresh_ = GetTickCount64();
    refreshedBytes_ = dataBytes_;
    RETURN_IF_FAILED(WriteSizes(false));
    // Back to the end of the data, where the next write goes.
    return Seek(dataSizeOffset_ + 4 + static_cast<LONGLONG>(dataBytes_));
}

HRESULT WavWriter::Close() {
    if (!IsOpen()) return failure_;
    if (onDisk_ && !keeping_) Finalise();
    if (!CloseHandle(file_.release())) Remember(HResultFromLastError());
    return failure_;
}

HRESULT WavWriter::Discard() {
    if (!IsOpen()) return S_FALSE;
    file_.reset();
    // Only a file on a disk that this writer filled goes: never a device such as
    // /dev/null or NUL, nor a file that was kept.
    if (!onDisk_ || keeping_) return S_FALSE;
    RETURN_IF_WIN32_BOOL_FALSE(DeleteFileW(path_.c_str()));
    return S_OK;
}

// Runs after a failed write as well: the file then ends after the data that did go in,
// without the part of a write that failed half way.
HRESULT WavWriter::Finalise() {
    const LONGLONG dataEnd = dataSizeOffset_ + 4 + static_cast<LONGLONG>(dataBytes_);
    RETURN_IF_FAILED(Seek(dataEnd));
    if ((dataBytes_ & 1) != 0) {
        const BYTE pad = 0;
        RETURN_IF_FAILED(WriteAll(&pad, 1));
    }
    if (!SetEndOfFile(file_.get())) return Remember(HResultFromLastError());
    return WriteSizes(true);
}

HRESULT WavWriter::WriteSizes(bool padded) {
    const DWORD riffBytes = RiffBytes(padded);
    const DWORD dataBytes = static_cast<DWORD>(dataBytes_);
    RETURN_IF_FAILED(Seek(4));
    RETURN_IF_FAILED(WriteAll(&riffBytes, sizeof riffBytes));
    RETURN_IF_FAILED(Seek(dataSizeOffset_));
    return WriteAll(&dataBytes, sizeof dataBytes);
}

DWORD WavWriter::RiffBytes(bool padded) const {
    // Everything after the RIFF chunk's own header.
    return static_cast<DWORD>(dataSizeOffset_ - 4 + dataBytes_ + (padded ? dataBytes_ & 1 : 0));
}

HRESULT WavWriter::WriteAll(const void* data, DWORD bytes) {
    DWORD done = 0;
    if (!WriteFile(file_.get(), data, bytes, &done, nullptr)) return Remember(HResultFromLastError());
    if (done != bytes) return Remember(HResultFromWin32(ERROR_DISK_FULL));
    return S_OK;
}

HRESULT WavWriter::Seek(LONGLONG offset) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN)) return Remember(HResultFromLastError());
    return S_OK;
}

HRESULT WavWriter::Remember(HRESULT failure) {
    if (SUCCEEDED(failure_)) failure_ = failure;
    return failure;
}
