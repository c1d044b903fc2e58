#include "CounterSink.h"

#include <gtest/gtest.h>

namespace {

VNRECORDINGSTATISTICS Copied(CounterTotals& totals) {
    VNRECORDINGSTATISTICS statistics{};
    totals.CopyTo(&statistics);
    return statistics;
}

void CountOneOfEach(CounterSink& counts) {
    counts.Captured(10);
    counts.Read(4);
    counts.Overrun(3);
    counts.Flushed(2);
    counts.Discontinuity();
    counts.SilentPacket();
    counts.Reopen();
    counts.EndLoss(counts.BeginLoss(0));
}

// Two devices' sinks feed one process: each count reaches its device once and the
// process once, and a device that opens again starts from 0 while the sums go on.
TEST(CounterSink, FeedsTheDeviceAndTheProcessOnceAndAReopenedDeviceStartsAgain) {
    CounterTotals process;
    CounterSink first(process);
    CounterSink second(process);
    CountOneOfEach(first);
    CountOneOfEach(second);
    first.Reset();
    CountOneOfEach(first);

    for (CounterSink* device : {&first, &second}) {
        const VNRECORDINGSTATISTICS counted = Copied(device->Device());
        EXPECT_EQ(counted.FramesCaptured, 10u);
        EXPECT_EQ(counted.FramesRead, 4u);
        EXPECT_EQ(counted.OverrunFrames, 3u);
        EXPECT_EQ(counted.FramesFlushed, 2u);
        EXPECT_EQ(counted.Overruns, 1u);
        EXPECT_EQ(counted.Discontinuities, 1u);
        EXPECT_EQ(counted.SilentPackets, 1u);
        EXPECT_EQ(counted.DeviceLosses, 1u);
        EXPECT_EQ(counted.Reopens, 1u);
    }
    const VNRECORDINGSTATISTICS summed = Copied(process);
    EXPECT_EQ(summed.FramesCaptured, 30u);
    EXPECT_EQ(summed.FramesRead, 12u);
    EXPECT_EQ(summed.OverrunFrames, 9u);
    EXPECT_EQ(summed.FramesFlushed, 6u);
    EXPECT_EQ(summed.Overruns, 3u);
    EXPECT_EQ(summed.Discontinuities, 3u);
    EXPECT_EQ(summed.SilentPackets, 3u);
    EXPECT_EQ(summed.DeviceLosses, 3u);
    EXPECT_EQ(summed.Reopens, 3u);
}

// A loss is numbered in each log as that log counts, and its silence reaches both.
TEST(CounterSink, ALossIsTheSameLossInTheDevicesLogAndTheProcesss) {
    CounterTotals process;
    CounterSink other(process);
    other.EndLoss(other.BeginLoss(0));
    CounterSink counts(process);
    const CounterSink::Loss loss = counts.BeginLoss(480);
    EXPECT_EQ(loss.Device, 0u);
    EXPECT_EQ(loss.Process, 1u);
    counts.AddLossSilence(loss, 96);
    counts.EndLoss(loss);

    for (auto [log, index] : {std::pair{&counts.Device().Losses, loss.Device}, {&process.Losses, loss.Process}}) {
        VNDEVICELOSS kept{};
        kept.Size = sizeof kept;
        ASSERT_EQ(log->Get(index, &kept), S_OK);
        EXPECT_EQ(kept.FirstFrame, 480u);
        EXPECT_EQ(kept.Frames, 96u);
        EXPECT_EQ(kept.Ongoing, 0u);
    }
    EXPECT_EQ(process.Losses.SilenceFrames(), 96u);
}

}  // namespace
