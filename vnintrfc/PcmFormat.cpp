#include "PcmFormat.h"

#include "CaptureFormat.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>

void DescribeFormat(const PcmFormat& format, WAVEFORMATEXTENSIBLE* block) {
    const WORD frame = static_cast<WORD>(format.FrameBytes());
    block->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    block->Format.nChannels = format.Channels;
    block->Format.nSamplesPerSec = format.SampleRate;
    block->Format.nAvgBytesPerSec = frame * format.SampleRate;
    block->Format.nBlockAlign = frame;
    block->Format.wBitsPerSample = format.BitsPerSample;
    block->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    block->Samples.wValidBitsPerSample = format.BitsPerSample;
    block->dwChannelMask = DefaultChannelMask(format.Channels);
    block->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
}

void StoreSample(BYTE* at, WORD bits, INT32 value) {
    if (bits == 8) {
        at[0] = static_cast<BYTE>(value + 128);
        return;
    }
    const auto bitsOf = static_cast<UINT32>(value);
    for (WORD byte = 0; byte < bits / 8; ++byte) {
        at[byte] = static_cast<BYTE>(bitsOf >> (8 * byte));
    }
}

INT32 FullScale(WORD bits) {
    return bits >= 32 ? 0x7FFFFFFF : (1 << (bits - 1)) - 1;
}

BYTE SilentByte(const PcmFormat& format) { return format.BitsPerSample == 8 ? 0x80 : 0; }

void WriteSilence(const PcmFormat& format, BYTE* out, UINT32 frames) {
    memset(out, SilentByte(format), static_cast<size_t>(frames) * format.FrameBytes());
}
