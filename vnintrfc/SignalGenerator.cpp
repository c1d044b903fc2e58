#include "SignalGenerator.h"

#include "PcmSamples.h"

#include <cmath>
#include <cstring>

SignalGenerator::SignalGenerator(const DeviceSettings& settings)
    : format_(settings.Format), kind_(settings.Signal) {
    if (kind_ != SignalKind::Sine) return;
    const double peak = FullScale(format_.BitsPerSample) * std::pow(10.0, settings.SignalLevel / 20.0);
    const double step = 2.0 * 3.14159265358979323846 * settings.SignalFrequency / format_.SampleRate;
    sineTable_.resize(format_.SampleRate);
    for (DWORD n = 0; n < format_.SampleRate; ++n) {
        sineTable_[n] = static_cast<INT32>(std::lround(peak * std::sin(step * n)));
    }
}

void SignalGenerator::WriteSineFrame(BYTE* out) {
    const INT32 value = sineTable_[frameIndex_ % sineTable_.size()];
    const WORD sampleBytes = format_.SampleBytes();
    for (WORD channel = 0; channel < format_.Channels; ++channel) {
        StoreSample(out + channel * sampleBytes, format_.BitsPerSample, value);
    }
}

void SignalGenerator::WriteCounterFrame(BYTE* out) const {
    const UINT32 frameBytes = format_.FrameBytes();
    memset(out, 0, frameBytes);
    for (UINT32 byte = 0; byte < frameBytes && byte < sizeof frameIndex_; ++byte) {
        out[byte] = static_cast<BYTE>(frameIndex_ >> (8 * byte));
    }
}

UINT32 SignalGenerator::Produce(BYTE* out, UINT32 frames) {
    const UINT32 frameBytes = format_.FrameBytes();
    for (UINT32 frame = 0; frame < frames; ++frame, ++frameIndex_) {
        if (kind_ == SignalKind::Sine) {
            WriteSineFrame(out + static_cast<size_t>(frame) * frameBytes);
        } else {
            WriteCounterFrame(out + static_cast<size_t>(frame) * frameBytes);
        }
    }
    return frames;
}
