// Writes one RIFF/WAVE file: the format chunk as the stream's format block describes
// it (WAVE_FORMAT_EXTENSIBLE when the block is extensible), then the data chunk. The
// RIFF and data sizes are brought up to date by Write every refresh interval, by
// Refresh, and when the file is closed (also by the destructor): a process that is
// killed at any moment leaves a file that plays up to the last refresh.
//
// RIFF sizes are 32-bit: a file holds at most a little under 4 GiB of audio. Write
// takes whole frames up to that limit and answers S_FALSE once it is reached; what did
// not fit is not written, and the file stays valid.
#pragma once

#include "Handles.h"
#include "MediaGraphHost.h"

#include <string>
#include <vector>

class WavWriter {
public:
    // The most data bytes a RIFF file can hold after a format chunk of that size.
    static ULONGLONG RiffDataLimit(ULONG formatChunkBytes);

    static constexpr DWORD DefaultRefreshMilliseconds = 500;

    // dataLimit lowers the limit below the RIFF one (rounded down to whole frames);
    // refreshMilliseconds is the longest that Write leaves the sizes behind the data,
    // in time and in audio.
    explicit WavWriter(ULONGLONG dataLimit = ~0ull, DWORD refreshMilliseconds = DefaultRefreshMilliseconds);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // What Open does with a file of that name on a disk: Replace empties it at once;
    // KeepUntilData leaves it as it is until the first bytes of audio are written, so
    // that a capture that gets none loses nothing.
    enum class Existing { Replace, KeepUntilData };

    // Creates (or replaces) the file and writes its header; a file whose header cannot
    // be written is removed again. The block is a WAVEFORMATEX or WAVEFORMATEXTENSIBLE
    // of formatBytes bytes.
    HRESULT Open(const std::wstring& path, const WAVEFORMATEX* format, ULONG formatBytes,
                 Existing existing = Existing::Replace);
    // S_OK when all bytes were written, S_FALSE when the size limit cut them short
    // (written tells how many went in). A write failure sticks: later calls return it.
    HRESULT Write(const BYTE* data, DWORD bytes, DWORD* written);
    // Writes the sizes of what the file holds now into its header; S_FALSE for a
    // file that is not on a disk (a pipe, a device), whose header stays as it is.
    HRESULT Refresh();
    // Finalises the sizes and closes the file; the first failure of the file is returned.
    HRESULT Close();
    // Closes the file and removes it (a file on a disk only), for a capture that put
    // nothing into it; S_FALSE when nothing was removed (an existing file kept as it
    // was, a device, no file open).
    HRESULT Discard();

    bool IsOpen() const { return static_cast<bool>(file_); }
    bool LimitReached() const { return IsOpen() && dataBytes_ >= dataLimit_; }
    ULONGLONG DataBytes() const { return dataBytes_; }
    ULONGLONG DataLimit() const { return dataLimit_; }
    HRESULT Failure() const { return failure_; }

private:
    HRESULT WriteHeader();
    HRESULT WriteAll(const void* data, DWORD bytes);
    HRESULT Seek(LONGLONG offset);
    HRESULT Finalise();
    // The sizes as the file holds them, with the pad byte of an odd data chunk or not.
    HRESULT WriteSizes(bool padded);
    DWORD RiffBytes(bool padded) const;
    // Keeps the first failure of the file; returns the one given.
    HRESULT Remember(HRESULT failure);

    ULONGLONG requestedLimit_;
    DWORD refreshMilliseconds_;
    ULONGLONG lastRefresh_ = 0;
    ULONGLONG refreshBytes_ = 0;    // the audio of one refresh interval
    ULONGLONG refreshedBytes_ = 0;
    std::wstring path_;
    bool onDisk_ = false;
    // An existing file that stays as it was until audio arrives: its header is not written yet.
    bool keeping_ = false;
    std::vector<BYTE> format_;  // the format chunk's contents
    ULONGLONG dataLimit_ = 0;
    ULONGLONG dataBytes_ = 0;
    LONG dataSizeOffset_ = 0;
    HRESULT failure_ = S_OK;
    UniqueFile file_;
};
