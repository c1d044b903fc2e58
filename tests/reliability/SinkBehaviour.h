// What the counting sink does with each sample, so that a test can put the filter's
// worker where it wants it when the stop comes: count it and go on; hold it, so that
// the allocator runs dry and the worker waits for a free sample; block in Receive
// until the sink is stopped, as a renderer waiting to present does; or refuse it, so
// that the worker leaves delivery and sits idle.
#pragma once

#include "CaptureSinkPin.h"
#include "ComPtr.h"
#include "Handles.h"

#include <atomic>
#include <vector>

enum class SinkMode { Count, Hold, BlockUntilStopped, Refuse };

class SinkBehaviour : public SampleObserver {
public:
    SinkBehaviour();

    // Set while the sink is stopped. sink: the filter whose state ends a block, held
    // without a reference (the graph holds it for as long as samples can come).
    void Start(SinkMode mode, IBaseFilter* sink);
    // Lets go of held samples; call once the filter is stopped.
    void ReleaseHeld();

    HRESULT OnSample(IMediaSample* sample) override;

    std::atomic<int> Samples{0};
    std::atomic<int> EmptySamples{0};
    std::atomic<int> Held{0};
    std::atomic<bool> Blocked{false};
    std::atomic<bool> Refused{false};

private:
    SinkMode mode_ = SinkMode::Count;
    IBaseFilter* sink_ = nullptr;
    CriticalSection heldLock_;
    std::vector<ComPtr<IMediaSample>> held_;
};
