// The losses of system devices: how many, the silence that stood in for them, and the
// newest of them one by one. Each device keeps one since its Open and the process one
// since the library loaded; the counter sink reports every loss to both.
#pragma once

#include "VNIntrfc.h"

#include "Handles.h"

#include <array>

class LossLog {
public:
    void Reset();
    // A loss whose silence starts at the stream's frame firstFrame; returns its index.
    UINT32 Begin(UINT64 firstFrame);
    void AddSilence(UINT32 index, UINT64 frames);
    void End(UINT32 index);

    UINT32 Count();
    UINT64 SilenceFrames();
    // The index-th loss, as IRecordingStatistics::GetLoss answers.
    HRESULT Get(UINT32 index, VNDEVICELOSS* loss);

private:
    VNDEVICELOSS* KeptLocked(UINT32 index);

    CriticalSection section_;
    UINT32 count_ = 0;
    UINT64 silenceFrames_ = 0;
    std::array<VNDEVICELOSS, VN_LOSSES_KEPT> kept_{};
};
