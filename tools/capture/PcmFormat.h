// Uncompressed PCM as the tool writes, measures and asks for it: read from and turned
// into the platform's media types, and described in words.
#pragma once

#include "MediaTypeRecord.h"
#include "PcmLayout.h"

#include <string>

// S_OK with the block's content when the type is PCM audio of 8, 16, 24 or 32 bits in
// 1 to 8 channels whose block describes itself consistently; VFW_E_TYPE_NOT_ACCEPTED
// when not.
HRESULT ReadPcmFormat(const AM_MEDIA_TYPE& type, PcmBlock* format);

// The media type that the capture pin itself offers for that rate, channel count and
// sample size: a plain block up to 2 channels of 16 bits, an extensible one beyond.
HRESULT BuildPcmMediaType(DWORD sampleRate, WORD channels, WORD bitsPerSample, CMediaTypeRecord* record);

// "48000 Hz, 2 channels, 16-bit PCM", with the block kind and mask when extensible.
std::wstring DescribePcmFormat(const PcmLayout& format);
std::wstring DescribePcmFormat(const PcmBlock& format);
