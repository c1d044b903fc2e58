// Integer PCM samples one at a time: the device library writes them, the filter's level
// and the tool's meter read them.
#pragma once

#include "PcmLayout.h"

// Writes one sample of the given container size, little-endian; 8-bit samples are
// unsigned with 128 as silence, the others signed.
void StoreSample(BYTE* at, WORD bits, INT32 value);
// Reads one sample of that container size as StoreSample writes it: 8-bit with 128 as
// 0, the others signed.
INT32 LoadSample(const BYTE* at, WORD bits);
// Raises largest[c] to the largest magnitude, as LoadSample reads the samples, of
// channel c in whole frames of interleaved samples of that container size (8, 16, 24
// or 32). A magnitude is up to 2^(bits - 1): the most negative sample's.
void RaiseLargestMagnitudes(const BYTE* frames, UINT32 count, WORD channels, WORD bits, UINT32* largest);
// The largest value a sample of that size holds.
INT32 FullScale(WORD bits);
// Digital silence: every byte 128 for 8-bit samples, 0 for the others.
BYTE SilentByte(const PcmLayout& format);
void WriteSilence(const PcmLayout& format, BYTE* out, UINT32 frames);
