// The format that a host gives a recording device object before it opens: a wave
// format block, taken only when the library can deliver exactly that.
#pragma once

#include "PcmLayout.h"

// S_OK with the format, or E_INVALIDARG (E_POINTER for no block): not integer PCM, a
// channel count, sample size or rate that the library does not deliver, or a block
// alignment or byte rate that does not follow from them.
HRESULT ReadRequestedFormat(const WAVEFORMATEX* block, PcmLayout* format);
