#include "CounterTotals.h"

#include "Results.h"

void CounterTotals::Reset() {
    FramesCaptured = 0;
    FramesRead = 0;
    OverrunFrames = 0;
    FramesFlushed = 0;
    Overruns = 0;
    Discontinuities = 0;
    SilentPackets = 0;
    Reopens = 0;
    Losses.Reset();
}

void CounterTotals::CopyTo(VNRECORDINGSTATISTICS* statistics) {
    *statistics = VNRECORDINGSTATISTICS{};
    statistics->FramesCaptured = FramesCaptured;
    statistics->FramesRead = FramesRead;
    statistics->OverrunFrames = OverrunFrames;
    statistics->FramesFlushed = FramesFlushed;
    statistics->Overruns = Overruns;
    statistics->Discontinuities = Discontinuities;
    statistics->SilentPackets = SilentPackets;
    statistics->DeviceLosses = Losses.Count();
    statistics->Reopens = Reopens;
}

HRESULT ExtendStatistics(const VNRECORDINGSTATISTICS& counters, UINT64 lossFrames, VNRECORDINGSTATISTICSEX* out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    RETURN_HR_IF(E_INVALIDARG, out->Size < sizeof(VNRECORDINGSTATISTICSEX));
    *out = VNRECORDINGSTATISTICSEX{};
    out->Size = sizeof *out;
    out->Counters = counters;
    out->LossFrames = lossFrames;
    return S_OK;
}

CounterTotals& ProcessTotals() {
    static CounterTotals totals;
    return totals;
}
