// What a host does with a capability of IAMStreamConfig::GetStreamCaps before it calls
// SetFormat: it keeps the type and sets rate, channels and bits in its wave format
// block, with the block alignment and byte rate that follow (for an extensible block
// also the valid bits and the speaker mask).
#pragma once

#include "MediaGraphHost.h"

inline void ChooseFormatInType(AM_MEDIA_TYPE* type, DWORD sampleRate, WORD channels, WORD bits, DWORD mask) {
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
    wave->nSamplesPerSec = sampleRate;
    wave->nChannels = channels;
    wave->wBitsPerSample = bits;
    wave->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wave->nAvgBytesPerSec = wave->nBlockAlign * sampleRate;
    if (wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        auto* extensible = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(wave);
        extensible->Samples.wValidBitsPerSample = bits;
        extensible->dwChannelMask = mask;
    }
    type->lSampleSize = wave->nBlockAlign;
}
