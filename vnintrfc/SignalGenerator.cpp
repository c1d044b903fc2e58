#include "SignalGenerator.h"

#include "PcmSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

UINT32 GreatestCommonDivisor(UINT32 a, UINT32 b) {
    while (b != 0) a = std::exchange(b, a % b);
    return a;
}

// Frame k of the pass holds first + k over its first bytes (Windows is little-endian).
// Every frame gets one store of a whole Word: in frames narrower than a Word the next
// frame's store overwrites the excess, so the stores go in order, and the last ones,
// which would pass the end, are cut to the frame.
template <class Word>
void StoreCounters(BYTE* out, UINT32 frames, UINT32 frameBytes, Word first) {
    const UINT32 cut = frameBytes < sizeof(Word) ? std::min<UINT32>(frames, (sizeof(Word) - 1) / frameBytes) : 0;
    Word counter = first;
    UINT32 frame = 0;
    for (; frame < frames - cut; ++frame, ++counter) {
        memcpy(out + static_cast<size_t>(frame) * frameBytes, &counter, sizeof(Word));
    }
    for (; frame < frames; ++frame, ++counter) memcpy(out + static_cast<size_t>(frame) * frameBytes, &counter, frameBytes);
}

}  // namespace

SignalGenerator::SignalGenerator(const DeviceSettings& settings)
    : format_(settings.Format), kind_(settings.Signal) {
    if (kind_ != SignalKind::Sine) return;
    const DWORD rate = format_.SampleRate;
    const double peak = FullScale(format_.BitsPerSample) * std::pow(10.0, settings.SignalLevel / 20.0);
    const UINT32 periodFrames = rate / GreatestCommonDivisor(settings.SignalFrequency, rate);
    const UINT32 frameBytes = format_.FrameBytes();
    const WORD sampleBytes = format_.SampleBytes();
    sineFrames_.resize(static_cast<size_t>(periodFrames) * frameBytes);
    BYTE* frame = sineFrames_.data();
    // The phase in 1/rate of a turn stays an exact integer, so no error builds up.
    for (UINT32 n = 0, phase = 0; n < periodFrames; ++n, phase = (phase + settings.SignalFrequency) % rate) {
        const auto value = static_cast<INT32>(std::lround(peak * std::sin(2 * 3.14159265358979323846 * phase / rate)));
        for (WORD channel = 0; channel < format_.Channels; ++channel, frame += sampleBytes) {
            StoreSample(frame, format_.BitsPerSample, value);
        }
    }
}

void SignalGenerator::WriteCounters(BYTE* out, UINT32 frames) const {
    const UINT32 frameBytes = format_.FrameBytes();
    if (frameBytes > sizeof(UINT64)) memset(out, 0, static_cast<size_t>(frames) * frameBytes);
    // The narrowest integer that covers the frame, since a 64-bit count is slow on 32-bit x86.
    if (frameBytes == 1) {
        StoreCounters(out, frames, frameBytes, static_cast<BYTE>(frameIndex_));
    } else if (frameBytes == 2) {
        StoreCounters(out, frames, frameBytes, static_cast<WORD>(frameIndex_));
    } else if (frameBytes <= 4) {
        StoreCounters(out, frames, frameBytes, static_cast<UINT32>(frameIndex_));
    } else {
        StoreCounters(out, frames, frameBytes, frameIndex_);
    }
}

void SignalGenerator::CopySine(BYTE* out, UINT32 frames) {
    for (size_t left = static_cast<size_t>(frames) * format_.FrameBytes(); left > 0;) {
        const size_t run = std::min(left, sineFrames_.size() - sineAt_);
        memcpy(out, sineFrames_.data() + sineAt_, run);
        out += run;
        left -= run;
        sineAt_ += run;
        if (sineAt_ == sineFrames_.size()) sineAt_ = 0;
    }
}

UINT32 SignalGenerator::Produce(BYTE* out, UINT32 frames) {
    if (kind_ == SignalKind::Sine) {
        CopySine(out, frames);
    } else {
        WriteCounters(out, frames);
    }
    frameIndex_ += frames;
    return frames;
}
