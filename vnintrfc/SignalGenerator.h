// The built-in test signal: a sine on every channel, or a frame counter. Frame i is
// the same for every run with the same settings:
// - counter: i as a little-endian integer over the frame's first bytes (at most
//   eight), the rest of the frame 0;
// - sine: round(FullScale * 10^(level/20) * sin(2 pi ((f * i) mod rate) / rate)) on
//   every channel, stored as StoreSample stores it.
// Both are made a whole buffer at a time: nothing is computed per sample.
#pragma once

#include "DeviceSettings.h"
#include "FrameProducer.h"

#include <vector>

class SignalGenerator : public FrameProducer {
public:
    explicit SignalGenerator(const DeviceSettings& settings);

    UINT32 Produce(BYTE* out, UINT32 frames) override;

private:
    void WriteCounters(BYTE* out, UINT32 frames) const;
    void CopySine(BYTE* out, UINT32 frames);

    PcmLayout format_;
    SignalKind kind_;
    UINT64 frameIndex_ = 0;
    // The sine's frames as delivered, over one period of the whole sequence: after
    // rate / gcd(f, rate) frames it starts again.
    std::vector<BYTE> sineFrames_;
    size_t sineAt_ = 0;
};
