/*
 * Turns figures about a capture into text without writing anything or keeping state. The summary
 * and the replay's ending take their seconds from the same frames-over-rate calculation, so both
 * name the same time.
 */
#include "CaptureReport.h"

#include "PrintedText.h"

#include <cmath>

std::wstring FormatPeaks(const std::vector<double>& peaks) {
    std::wstring text;
    for (double peak : peaks) {
        if (!text.empty()) text += L' ';
        // A peak is a fraction of full scale: 1.0 reads 0.0 and 0.5 reads -6.0. Zero has no
        // logarithm, so it takes the fixed text.
        text += peak > 0 ? PrintedText(L"%.1f", 20.0 * std::log10(peak)) : std::wstring(L"-inf");
    }
    return text + L" dBFS";
}

std::wstring FormatProgress(double elapsedSeconds, const SinkProgress& progress) {
    return PrintedText(L"%7.1f s %12llu bytes   peak ", elapsedSeconds, progress.Bytes) + FormatPeaks(progress.Peaks);
}

namespace {

double WrittenSeconds(const CaptureSummary& summary) {
    const DWORD rate = summary.Format.Layout.SampleRate;
    // A rate of 0 gives 0 s instead of a division by zero. 24000 frames at 48000 give 0.5 s.
    return rate != 0 ? static_cast<double>(summary.Progress.Frames) / rate : 0.0;
}

}  // namespace

std::wstring FormatSummary(const CaptureSummary& summary) {
    const double seconds = WrittenSeconds(summary);
    std::wstring text = L"wrote " + summary.Path + L"\n";
    text += L"  format:   " + DescribePcmFormat(summary.Format) + L"\n";
    text += PrintedText(L"  duration: %.3f s (%llu frames, %llu bytes)\n", seconds, summary.Progress.Frames,
                    summary.Progress.Bytes);
    text += L"  peak:     " + FormatPeaks(summary.Progress.Peaks) + L"\n";
    if (!summary.Source.empty()) text += L"  source:   " + summary.Source + L"\n";
    text += L"  overruns: " + summary.Overruns + L"\n";
    // An empty Losses text hides the spans too, so whoever fills LossSpans must also set Losses.
    if (!summary.Losses.empty()) {
        text += L"  losses:   " + summary.Losses + L"\n";
        for (const LossSpan& loss : summary.LossSpans) {
            text += PrintedText(L"            at %.3f s for %.3f s", loss.AtSeconds, loss.Seconds) +
                    (loss.Ongoing ? L", still lost at the end\n" : L"\n");
        }
    }
    if (!summary.Ending.empty()) text += L"  ended:    " + summary.Ending + L"\n";
    return text;
}

std::wstring FormatReplayEnd(const CaptureSummary& summary) {
    return PrintedText(L"the WAV file ended at %.3f s", WrittenSeconds(summary));
}

std::wstring FormatElapsed(double elapsedSeconds) { return PrintedText(L"%7.1f s", elapsedSeconds); }
