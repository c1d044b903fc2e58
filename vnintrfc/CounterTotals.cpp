/*
 * Clears a set of counters, copies it into the host's record, and fills the longer record whose
 * length the caller states in Size.
 */
#include "CounterTotals.h"

#include "Results.h"

#include <cstddef>
#include <cstring>

void CounterTotals::Reset() {
    FramesCaptured = 0;
    FramesRead = 0;
    OverrunFrames = 0;
    FramesFlushed = 0;
    StaleFrames = 0;
    Overruns = 0;
    Discontinuities = 0;
    SilentPackets = 0;
    Reopens = 0;
    Losses.Reset();
}

// Each counter is loaded on its own, so the copy shows one moment only while nothing is adding to
// them.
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

HRESULT ExtendStatistics(const VNRECORDINGSTATISTICS& counters, CounterTotals& totals, VNRECORDINGSTATISTICSEX* out) {
    // The record before StaleFrames was added.
    constexpr UINT32 kFirstVersionBytes = offsetof(VNRECORDINGSTATISTICSEX, StaleFrames);
    RETURN_HR_IF_NULL(E_POINTER, out);
    RETURN_HR_IF(E_INVALIDARG, out->Size < kFirstVersionBytes);
    VNRECORDINGSTATISTICSEX full{};
    // Whole members only: a record shorter than this one is filled as the first version.
    full.Size = out->Size >= sizeof full ? sizeof full : kFirstVersionBytes;
    full.Counters = counters;
    full.LossFrames = totals.Losses.SilenceFrames();
    full.StaleFrames = totals.StaleFrames;
    // Copies just full.Size bytes: a caller's longer record keeps its tail, and its Size comes
    // back as the length filled.
    std::memcpy(out, &full, full.Size);
    return S_OK;
}

CounterTotals& ProcessTotals() {
    // Built on the first call, and once even when several threads arrive together.
    static CounterTotals totals;
    return totals;
}
