#include "PcmFormat.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>

bool operator==(const PcmFormat& a, const PcmFormat& b) {
    return a.SampleRate == b.SampleRate && a.Channels == b.Channels && a.BitsPerSample == b.BitsPerSample;
}

namespace {

DWORD SpeakerMask(WORD channels) {
    static const DWORD kMasks[] = {0, 0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F};
    return channels < sizeof kMasks / sizeof kMasks[0] ? kMasks[channels] : 0;
}

}  // namespace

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
    block->dwChannelMask = SpeakerMask(format.Channels);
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

void WriteSilence(const PcmFormat& format, BYTE* out, UINT32 frames) {
    memset(out, format.BitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(frames) * format.FrameBytes());
}
