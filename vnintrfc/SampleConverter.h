// Converts packets of a system device's format (32-bit float or 8/16/24/32-bit
// integer PCM, plain or extensible, any channel count) to the configured PCM format.
// Rates are not converted here: the device is asked for the configured rate.
// Channels: to one channel, the mean of all; from one channel, a copy on each; else
// channel by channel, with channels the device lacks left silent.
#pragma once

#include "PcmLayout.h"

class SampleConverter {
public:
    // False when the device's format is none of the above.
    bool Configure(const WAVEFORMATEX& from, const PcmLayout& to);
    // Passes bytes through unchanged when the formats are the same.
    void Convert(const BYTE* in, UINT32 frames, BYTE* out) const;

private:
    double ReadSample(const BYTE* at) const;
    void WriteSample(double value, BYTE* at) const;

    bool float_ = false;
    WORD fromChannels_ = 0;
    WORD fromSampleBytes_ = 0;
    WORD fromFrameBytes_ = 0;
    PcmLayout to_;
    bool identical_ = false;
    // Of the output's full scale: 2 to the power of its bits less one.
    double scale_ = 0;
};
