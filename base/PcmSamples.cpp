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

INT32 FullScale(WORD bits) {
    return bits >= 32 ? 0x7FFFFFFF : (1 << (bits - 1)) - 1;
}

BYTE SilentByte(const PcmLayout& format) { return format.BitsPerSample == 8 ? 0x80 : 0; }

void WriteSilence(const PcmLayout& format, BYTE* out, UINT32 frames) {
    memset(out, SilentByte(format), static_cast<size_t>(frames) * format.FrameBytes());
}
