#include "PeakMeter.h"

#include "PcmLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The magnitude of one sample relative to full scale.
double SampleLevel(const BYTE* sample, WORD bytes) {
    if (bytes == 1) return std::abs(static_cast<int>(sample[0]) - 128) / 128.0;
    ULONGLONG raw = 0;
    for (int i = bytes - 1; i >= 0; --i) raw = (raw << 8) | sample[i];
    // Two's complement: a set sign bit stands for raw - 2^bits.
    const ULONGLONG signBit = 1ull << (8 * bytes - 1);
    const ULONGLONG magnitude = (raw & signBit) != 0 ? (signBit << 1) - raw : raw;
    return static_cast<double>(magnitude) / static_cast<double>(signBit);
}

}  // namespace

bool PeakMeter::Configure(WORD channels, WORD bitsPerSample) {
    const bool supported = channels > 0 && PcmLayout::IsIntegerSampleSize(bitsPerSample);
    channels_ = supported ? channels : 0;
    bytesPerSample_ = supported ? bitsPerSample / 8 : 0;
    partialFrame_.clear();
    peaks_.assign(channels_, 0.0);
    recentPeaks_.assign(channels_, 0.0);
    return supported;
}

void PeakMeter::Measure(const BYTE* data, size_t bytes) {
    if (channels_ == 0) return;
    const size_t frameBytes = static_cast<size_t>(channels_) * bytesPerSample_;
    if (!partialFrame_.empty()) {
        const size_t taken = std::min(bytes, frameBytes - partialFrame_.size());
        partialFrame_.insert(partialFrame_.end(), data, data + taken);
        data += taken;
        bytes -= taken;
        if (partialFrame_.size() < frameBytes) return;
        MeasureFrame(partialFrame_.data());
        partialFrame_.clear();
    }
    for (; bytes >= frameBytes; data += frameBytes, bytes -= frameBytes) MeasureFrame(data);
    partialFrame_.assign(data, data + bytes);
}

std::vector<double> PeakMeter::TakeRecentPeaks() {
    std::vector<double> recent(channels_, 0.0);
    recent.swap(recentPeaks_);
    return recent;
}

void PeakMeter::MeasureFrame(const BYTE* frame) {
    for (WORD channel = 0; channel < channels_; ++channel, frame += bytesPerSample_) {
        const double level = SampleLevel(frame, bytesPerSample_);
        peaks_[channel] = std::max(peaks_[channel], level);
        recentPeaks_[channel] = std::max(recentPeaks_[channel], level);
    }
}
