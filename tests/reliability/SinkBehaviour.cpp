/*
 * Counts a sample before acting on the mode set by Start, then answers S_OK to keep delivery going
 * or S_FALSE to end it, while public atomics show a test thread where the worker stands.
 */
#include "SinkBehaviour.h"

SinkBehaviour::SinkBehaviour() = default;

void SinkBehaviour::Start(SinkMode mode, IBaseFilter* sink) {
    mode_ = mode;
    sink_ = sink;
    Samples = 0;
    EmptySamples = 0;
    Blocked = false;
    Refused = false;
}

void SinkBehaviour::ReleaseHeld() {
    SectionLock lock(heldLock_);
    held_.clear();
    Held = 0;
}

HRESULT SinkBehaviour::OnSample(IMediaSample* sample) {
    ++Samples;
    if (sample->GetActualDataLength() == 0) ++EmptySamples;
    switch (mode_) {
    case SinkMode::Count:
        return S_OK;
    case SinkMode::Hold: {
        SectionLock lock(heldLock_);
        held_.emplace_back(sample);
        ++Held;
        return S_OK;
    }
    case SinkMode::BlockUntilStopped: {
        Blocked = true;
        // Only State_Stopped or a failed GetState ends the loop, so a pause keeps the worker here.
        FILTER_STATE state = State_Running;
        while (SUCCEEDED(sink_->GetState(0, &state)) && state != State_Stopped) Sleep(1);
        Blocked = false;
        return S_FALSE;
    }
    case SinkMode::Refuse:
        Refused = true;
        return S_FALSE;
    }
    return S_OK;
}
