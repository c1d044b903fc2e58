#include "PcmSamples.h"

#include <cstring>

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

INT32 LoadSample(const BYTE* at, WORD bits) {
    if (bits == 8) return static_cast<INT32>(at[0]) - 128;
    UINT32 raw = 0;
    // Into the top bytes, so that the sign bit lands on bit 31.
    for (WORD byte = 0; byte < bits / 8; ++byte) raw |= static_cast<UINT32>(at[byte]) << (32 - bits + 8 * byte);
    return static_cast<INT32>(raw) >> (32 - bits);
}

namespace {

UINT32 MagnitudeOf(INT32 value) {
    return value < 0 ? 0u - static_cast<UINT32>(value) : static_cast<UINT32>(value);
}

// One loop per sample size, with LoadSample inlined for it: the delivery path meters
// every buffer, and a call per sample costs more than the sample's own work.
template <WORD Bits>
void RaiseWith(const BYTE* at, UINT32 count, WORD channels, UINT32* largest) {
    for (UINT32 frame = 0; frame < count; ++frame) {
        for (WORD channel = 0; channel < channels; ++channel, at += Bits / 8) {
            const UINT32 magnitude = MagnitudeOf(LoadSample(at, Bits));
            if (magnitude > largest[channel]) largest[channel] = magnitude;
        }
    }
}

}  // namespace

void RaiseLargestMagnitudes(const BYTE* frames, UINT32 count, WORD channels, WORD bits, UINT32* largest) {
    switch (bits) {
    case 8:
        return RaiseWith<8>(frames, count, channels, largest);
    case 16:
        return RaiseWith<16>(frames, count, channels, largest);
    case 24:
        return RaiseWith<24>(frames, count, channels, largest);
    case 32:
        return RaiseWith<32>(frames, count, channels, largest);
    default:
        return;
    }
}

INT32 FullScale(WORD bits) {
    return bits >= 32 ? 0x7FFFFFFF : (1 << (bits - 1)) - 1;
}

BYTE SilentByte(const PcmLayout& format) { return format.BitsPerSample == 8 ? 0x80 : 0; }

void WriteSilence(const PcmLayout& format, BYTE* out, UINT32 frames) {
    memset(out, SilentByte(format), static_cast<size_t>(frames) * format.FrameBytes());
}
