// The built-in test signal: a sine on every channel, or a frame counter. Frame i is
// the same for every run with the same settings.
#pragma once

#include "DeviceSettings.h"
#include "FrameProducer.h"

#include <vector>

class SignalGenerator : public FrameProducer {
public:
    explicit SignalGenerator(const DeviceSettings& settings);

    UINT32 Produce(BYTE* out, UINT32 frames) override;

private:
    void WriteSineFrame(BYTE* out);
    void WriteCounterFrame(BYTE* out) const;

    PcmLayout format_;
    SignalKind kind_;
    UINT64 frameIndex_ = 0;
    // One period of the sine: a whole number of cycles fits the sample rate's frames.
    std::vector<INT32> sineTable_;
};
