// The counters of one device since its Open, or of every device of the process since
// the library loaded (for a host in the same process that does not hold the device
// object: the capture pin owns it). The counter sink adds to both.
#pragma once

#include "LossLog.h"
#include "VNIntrfc.h"

#include <atomic>

struct CounterTotals {
    std::atomic<UINT64> FramesCaptured{0};
    std::atomic<UINT64> FramesRead{0};
    std::atomic<UINT64> OverrunFrames{0};
    std::atomic<UINT64> FramesFlushed{0};
    std::atomic<UINT64> StaleFrames{0};
    std::atomic<UINT32> Overruns{0};
    std::atomic<UINT32> Discontinuities{0};
    std::atomic<UINT32> SilentPackets{0};
    std::atomic<UINT32> Reopens{0};
    LossLog Losses;

    void Reset();
    void CopyTo(VNRECORDINGSTATISTICS* statistics);
};

// Fills the extended record as its Size allows, no further: E_INVALIDARG when it is
// smaller than the record's first version.
// The counters of VNRECORDINGSTATISTICS come in taken at one moment, the rest from totals.
HRESULT ExtendStatistics(const VNRECORDINGSTATISTICS& counters, CounterTotals& totals, VNRECORDINGSTATISTICSEX* out);

// Released devices stay in these sums.
CounterTotals& ProcessTotals();
