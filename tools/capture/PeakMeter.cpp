#include "PeakMeter.h"

#include "PcmLayout.h"
#include "PcmSamples.h"

#include <algorithm>
#include <cmath>

namespace {

// The magnitude of one sample relative to full scale.
double SampleLevel(const BYTE* sample, WORD bytes) {
    const WORD bits = static_cast<WORD>(8 * bytes);
    return std::fabs(static_cast<double>(LoadSample(sample, bits))) / std::ldexp(1.0, bits - 1);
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
        // With 4-byte frames, 3 bytes held and 10 arriving, 1 byte completes the held frame, two
        // frames are measured in place and 1 byte is kept.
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
