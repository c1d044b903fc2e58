/*
 * Books overruns and losses twice, in the device's totals and in the process's.
 */
#include "CounterSink.h"

void CounterSink::Overrun(UINT64 frames) {
    Add(&CounterTotals::OverrunFrames, frames);
    Add(&CounterTotals::Overruns, 1u);
}

CounterSink::Loss CounterSink::BeginLoss(UINT64 firstFrame) {
    // A device's reset clears its own log and not the process's, so the two indices can differ for
    // one loss.
    return {device_.Losses.Begin(firstFrame), process_.Losses.Begin(firstFrame)};
}

void CounterSink::AddLossSilence(const Loss& loss, UINT64 frames) {
    device_.Losses.AddSilence(loss.Device, frames);
    process_.Losses.AddSilence(loss.Process, frames);
}

void CounterSink::EndLoss(const Loss& loss) {
    device_.Losses.End(loss.Device);
    process_.Losses.End(loss.Process);
}
