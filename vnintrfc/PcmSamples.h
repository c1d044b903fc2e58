// The integer PCM samples that the library delivers, written one at a time.
#pragma once

#include "PcmLayout.h"

// Writes one sample of the given container size, little-endian; 8-bit samples are
// unsigned with 128 as silence, the others signed.
void StoreSample(BYTE* at, WORD bits, INT32 value);
// The largest value a sample of that size holds.
INT32 FullScale(WORD bits);
// Digital silence: every byte 128 for 8-bit samples, 0 for the others.
BYTE SilentByte(const PcmLayout& format);
void WriteSilence(const PcmLayout& format, BYTE* out, UINT32 frames);
