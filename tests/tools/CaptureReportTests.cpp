#include "CaptureReport.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureReport, PeaksReadInDecibelsOfFullScale) {
    EXPECT_EQ(FormatPeaks({1.0, 0.5, 0.0}), L"0.0 -6.0 -inf dBFS");
    EXPECT_EQ(FormatPeaks({0.1}), L"-20.0 dBFS");
}

TEST(CaptureReport, TheProgressLineShowsTimeBytesAndPeaks) {
    SinkProgress progress;
    progress.Bytes = 5000000000ull;
    progress.Peaks = {0.5, 0.25};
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
    summary.Ending = L"stopped by Ctrl+C";
    EXPECT_NE(FormatSummary(summary).find(L"  ended:    stopped by Ctrl+C\n"), std::wstring::npos);
    summary.Source = L"the WAV file C:\\take.wav, named by VNINTRFC_WAV_FILE";
    EXPECT_NE(FormatSummary(summary).find(L"  peak:     0.0 dBFS\n  source:   the WAV file C:\\take.wav, named by "
                                          L"VNINTRFC_WAV_FILE\n  overruns: 0\n"),
              std::wstring::npos);
}

}  // namespace
