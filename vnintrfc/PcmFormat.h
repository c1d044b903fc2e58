// The integer PCM format that the library delivers, and its wave format block.
#pragma once

#include <windows.h>
#include <mmreg.h>

struct PcmFormat {
    DWORD SampleRate = 48000;
    WORD Channels = 2;
    WORD BitsPerSample = 16;

    UINT32 FrameBytes() const { return static_cast<UINT32>(Channels) * (BitsPerSample / 8); }
    UINT32 FramesIn(UINT32 milliseconds) const {
        return static_cast<UINT32>(static_cast<UINT64>(SampleRate) * milliseconds / 1000);
    }
};

// Always the extensible block, with the speaker mask of the channel count.
void DescribeFormat(const PcmFormat& format, WAVEFORMATEXTENSIBLE* block);

// Writes one sample of the given container size, little-endian; 8-bit samples are
// unsigned with 128 as silence, the others signed.
void StoreSample(BYTE* at, WORD bits, INT32 value);
// The largest value a sample of that size holds.
INT32 FullScale(WORD bits);
// Digital silence: every byte 128 for 8-bit samples, 0 for the others.
BYTE SilentByte(const PcmFormat& format);
void WriteSilence(const PcmFormat& format, BYTE* out, UINT32 frames);
