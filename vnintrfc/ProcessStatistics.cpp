#include "ProcessStatistics.h"

void ProcessStatistics::CopyTo(VNRECORDINGSTATISTICS* statistics) {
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

ProcessStatistics& ProcessTotals() {
    static ProcessStatistics totals;
    return totals;
}
