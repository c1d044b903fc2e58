#include "CounterSink.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace {

using Counts = std::array<UINT64, 9>;

// Every field of the record, in its order.
Counts CountsIn(CounterTotals& totals) {
    VNRECORDINGSTATISTICS s{};
    totals.CopyTo(&s);
    return {s.FramesCaptured, s.FramesRead,    s.OverrunFrames, s.FramesFlushed, s.Overruns,
            s.Discontinuities, s.SilentPackets, s.DeviceLosses,  s.Reopens};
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

    const Counts once{10, 4, 3, 2, 1, 1, 1, 1, 1};
    EXPECT_EQ(CountsIn(first.Device()), once);
    EXPECT_EQ(CountsIn(second.Device()), once);
    EXPECT_EQ(CountsIn(process), (Counts{30, 12, 9, 6, 3, 3, 3, 3, 3}));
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
