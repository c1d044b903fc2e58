#include "LevelMeter.h"

#include <algorithm>
#include <iterator>

void LevelMeter::Add(const float* peaks) {
    SectionLock lock(lock_);
    delivered_ = true;
    for (WORD channel = 0; channel < channels_; ++channel) peaks_[channel] = std::max(peaks_[channel], peaks[channel]);
}

void LevelMeter::Reset(WORD channels) {
    SectionLock lock(lock_);
    channels_ = std::min<WORD>(channels, PcmLayout::MaxChannels);
    delivered_ = false;
    std::fill(std::begin(peaks_), std::end(peaks_), 0.0f);
}

void LevelMeter::Take(ULONG capacity, float* peaks, ULONG* count) {
    SectionLock lock(lock_);
    const ULONG channels = delivered_ ? std::min<ULONG>(capacity, channels_) : 0;
    std::copy(peaks_, peaks_ + channels, peaks);
    std::fill(std::begin(peaks_), std::end(peaks_), 0.0f);
    *count = channels;
}
