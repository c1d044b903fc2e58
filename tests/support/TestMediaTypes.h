// Media types for connection tests: PCM audio types that differ in their format
// block, and a type of another major type.
#pragma once

#include "MediaTypeRecord.h"

inline CMediaTypeRecord PcmType(WORD channels = 2, DWORD rate = 48000, WORD bits = 16) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels;
    wave.nSamplesPerSec = rate;
    wave.wBitsPerSample = bits;
    wave.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
    CMediaTypeRecord type;
    MakeAudioMediaType(&wave, &type, TRUE);
    return type;
}

// A video major type with no format block.
inline CMediaTypeRecord VideoType() {
    CMediaTypeRecord type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_None;
    return type;
}
