// The counters of every recording device of the process, summed since the library
// loaded, for a host in the same process that does not hold the device object (the
// capture pin owns it). The ring and the sources add to them wherever they count for
// their own device, so released devices stay in the sums.
#pragma once

#include "LossLog.h"
#include "VNIntrfc.h"

#include <atomic>

struct ProcessStatistics {
    std::atomic<UINT64> FramesCaptured{0};
    std::atomic<UINT64> FramesRead{0};
    std::atomic<UINT64> OverrunFrames{0};
    std::atomic<UINT64> FramesFlushed{0};
    std::atomic<UINT32> Overruns{0};
    std::atomic<UINT32> Discontinuities{0};
    std::atomic<UINT32> SilentPackets{0};
    std::atomic<UINT32> Reopens{0};
    LossLog Losses;

    void CopyTo(VNRECORDINGSTATISTICS* statistics);
};

ProcessStatistics& ProcessTotals();
