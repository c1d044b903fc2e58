// The peak of each channel in the samples that the capture-device pin delivered since
// the last reading, linear from 0 to 1 of the sample format's full scale. The worker
// adds to it after the level is applied; a reader takes the peaks and starts afresh.
#pragma once

#include "Handles.h"
#include "PcmLayout.h"

class LevelMeter {
public:
    // Worker only: the peaks of one delivered buffer, one per channel of the run.
    void Add(const float* peaks);
    // Starts a run of that many channels, or ends one (0): no peaks until the worker
    // delivers.
    void Reset(WORD channels);
    // At most capacity channels, the first ones; *count 0 before anything was delivered.
    void Take(ULONG capacity, float* peaks, ULONG* count);

private:
    CriticalSection lock_;
    WORD channels_ = 0;
    bool delivered_ = false;
    float peaks_[PcmLayout::MaxChannels] = {};
};
