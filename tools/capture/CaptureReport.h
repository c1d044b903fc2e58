// The texts the tool shows about a capture: the live progress line and the summary.
#pragma once

#include "CaptureSinkPin.h"
#include "PcmFormat.h"

#include <string>
#include <vector>

// "-6.0 -0.1 dBFS": one level per channel; silence reads -inf.
std::wstring FormatPeaks(const std::vector<double>& peaks);

// "  3.2 s   614400 bytes   peak -6.0 -6.0 dBFS".
std::wstring FormatProgress(double elapsedSeconds, const SinkProgress& progress);

// A loss of the device as the file holds it: silence from AtSeconds on.
struct LossSpan {
    double AtSeconds = 0;
    double Seconds = 0;
    bool Ongoing = false;    // the device was still away when the capture ended
};

struct CaptureSummary {
    std::wstring Path;
    PcmBlock Format;
    SinkProgress Progress;   // with the peaks since the start
    std::wstring Source;     // where the audio came from
    std::wstring Overruns;   // the count, or why there is none
    std::wstring Losses;     // the count, or why there is none; empty: not a device's
    std::vector<LossSpan> LossSpans;
    std::wstring Ending;     // how the capture ended, when not as asked
};

// Several lines: the file, its format, duration, frames and bytes, peaks, source,
// overruns, the device's losses (one line each).
std::wstring FormatSummary(const CaptureSummary& summary);

// The summary's ending when the file of a WAV replay ran out: "the WAV file ended at
// 0.500 s", the time within the written file.
std::wstring FormatReplayEnd(const CaptureSummary& summary);

// "  3.2 s" for a capture that goes to the audio renderer.
std::wstring FormatElapsed(double elapsedSeconds);
