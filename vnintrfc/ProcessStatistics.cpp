#include "ProcessStatistics.h"

void ProcessStatistics::CopyTo(VNRECORDINGSTATISTICS* statistics) const {
    *statistics = VNRECORDINGSTATISTICS{};
    statistics->FramesCaptured = FramesCaptured;
    statistics->FramesRead = FramesRead;
    statistics->OverrunFrames = OverrunFrames;
    statistics->FramesFlushed = FramesFlushed;
    statistics->Overruns = Overruns;
    statistics->Discontinuities = Discontinuities;
    statistics->SilentPackets = SilentPackets;
    statistics->DeviceLosses = DeviceLosses;
    statistics->Reopens = Reopens;
}

ProcessStatistics& ProcessTotals() {
    static ProcessStatistics totals;
    return totals;
}
