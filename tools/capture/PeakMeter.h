// Peak level per channel of interleaved integer PCM (8-bit unsigned, 16, 24 and 32-bit
// signed, little-endian), as a fraction of full scale: 1.0 is the largest magnitude
// the sample size holds. Keeps the peaks since the start and since the last look.
#pragma once

#include <windows.h>

#include <vector>

class PeakMeter {
public:
    // Starts over for that layout; false (and nothing measured) for other sample sizes.
    bool Configure(WORD channels, WORD bitsPerSample);
    // Data may end inside a frame: the rest of it is taken with the next call.
    void Measure(const BYTE* data, size_t bytes);

    const std::vector<double>& Peaks() const { return peaks_; }
    // The peaks since the previous call, then starts that count over.
    std::vector<double> TakeRecentPeaks();

private:
    void MeasureFrame(const BYTE* frame);

    WORD channels_ = 0;
    WORD bytesPerSample_ = 0;
    std::vector<BYTE> partialFrame_;
    std::vector<double> peaks_;
    std::vector<double> recentPeaks_;
};
