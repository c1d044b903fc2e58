/*
 * Compares the text the capture tool prints, character by character, with what its formatting
 * functions return for hand-filled progress and summary structures. No capture runs, so the
 * numbers are chosen to show rounding, column widths and optional lines.
 */
#include "CaptureReport.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureReport, PeaksReadInDecibelsOfFullScale) {
    // A peak is shown as 20 * log10(value): 0.5 gives -6.02, printed as -6.0, and 0.1 gives
    // exactly -20. Silence has no logarithm and reads -inf.
    EXPECT_EQ(FormatPeaks({1.0, 0.5, 0.0}), L"0.0 -6.0 -inf dBFS");
    EXPECT_EQ(FormatPeaks({0.1}), L"-20.0 dBFS");
}

TEST(CaptureReport, TheProgressLineShowsTimeBytesAndPeaks) {
    SinkProgress progress;
    // More than 32 bits can hold, so a byte count cut to 32 bits would show up here.
    progress.Bytes = 5000000000ull;
    progress.Peaks = {0.5, 0.25};
    // 3.25 is exact in binary and a tie, which rounds to the even digit 3.2; 12.06 below rounds up
    // to 12.1.
    EXPECT_EQ(FormatProgress(3.25, progress), L"    3.2 s   5000000000 bytes   peak -6.0 -12.0 dBFS");
    EXPECT_EQ(FormatElapsed(12.06), L"   12.1 s");
}

TEST(CaptureReport, TheSummaryDescribesTheFile) {
    CaptureSummary summary;
    summary.Path = L"C:\\capture.wav";
    summary.Format.Layout.SampleRate = 48000;
    summary.Format.Layout.Channels = 6;
    summary.Format.Layout.BitsPerSample = 16;
    summary.Format.Extensible = true;
    summary.Format.ChannelMask = 0x3F;
    // 120000 frames at 48000 Hz are 2.5 s, and at 6 channels of 2 bytes they make 1440000 bytes.
    summary.Progress.Frames = 120000;
    summary.Progress.Bytes = 1440000;
    summary.Progress.Peaks = {1.0};
    summary.Overruns = L"0";
    EXPECT_EQ(FormatSummary(summary),
              L"wrote C:\\capture.wav\n"
              L"  format:   48000 Hz, 6 channels, 16-bit PCM (extensible, channel mask 0x3F)\n"
              L"  duration: 2.500 s (120000 frames, 1440000 bytes)\n"
              L"  peak:     0.0 dBFS\n"
              L"  overruns: 0\n");
    // The lines for the ending and the source are absent from the full text above and appear once
    // their fields are set.
    summary.Ending = L"stopped by Ctrl+C";
    EXPECT_NE(FormatSummary(summary).find(L"  ended:    stopped by Ctrl+C\n"), std::wstring::npos);
    summary.Source = L"the WAV file C:\\take.wav, named by VNINTRFC_WAV_FILE";
    EXPECT_NE(FormatSummary(summary).find(L"  peak:     0.0 dBFS\n  source:   the WAV file C:\\take.wav, named by "
                                          L"VNINTRFC_WAV_FILE\n  overruns: 0\n"),
              std::wstring::npos);
}

// The device went away twice: back after the first, still away at the end.
TEST(CaptureReport, TheSummarySaysWhereEachLossOfTheDeviceIsAndHowLongItLasted) {
    CaptureSummary summary;
    summary.Path = L"C:\\capture.wav";
    summary.Format.Layout.SampleRate = 48000;
    summary.Progress.Frames = 480000;
    summary.Overruns = L"0";
    summary.Losses = L"2 (silence where the device was away)";
    // Each span holds the start, the length and whether the device was still away. The second ends
    // at 10 s, which is where 480000 frames at 48000 Hz end.
    summary.LossSpans = {{2.5, 4.25, false}, {9.5, 0.5, true}};
    const std::wstring text = FormatSummary(summary);
    EXPECT_NE(text.find(L"  overruns: 0\n"
                        L"  losses:   2 (silence where the device was away)\n"
                        L"            at 2.500 s for 4.250 s\n"
                        L"            at 9.500 s for 0.500 s, still lost at the end\n"),
              std::wstring::npos)
        << text;
}

TEST(CaptureReport, TheEndOfAReplayIsGivenAsTheTimeInTheFile) {
    CaptureSummary summary;
    summary.Format.Layout.SampleRate = 44100;
    summary.Progress.Frames = 22050;
    EXPECT_EQ(FormatReplayEnd(summary), L"the WAV file ended at 0.500 s");
    // Without a sample rate there is nothing to divide by, and the time must read 0.
    summary.Format.Layout.SampleRate = 0;
    EXPECT_EQ(FormatReplayEnd(summary), L"the WAV file ended at 0.000 s");
}

}  // namespace
