// A producer played into the ring in real time: one period of frames each time the
// clock passes the end of that period. Deadlines are counted from the start, so a late
// wake-up catches up at once and the rate never drifts. When the producer runs dry the
// ring is marked ended and the state becomes VN_STATE_ENDED. The thread runs with the
// "Pro Audio" priority where the system has it, and sleeps on the clock's timer, or
// with precise on a PreciseClock over it, which spins the last stretch. The periods
// are made under the ring's section (DuePeriods). Without precise a reader waiting in
// the ring makes them on its own timer, every call makes what is due, and the thread
// sleeps a few periods past each deadline; precise keeps the spin to the thread alone,
// which then makes every period.
#pragma once

#include "CaptureRing.h"
#include "DuePeriods.h"
#include "FeedThread.h"
#include "FrameFeed.h"
#include "PacingClock.h"
#include "PcmLayout.h"

#include <memory>
#include <optional>
#include <vector>

class PacedFeed : public FrameFeed, private DuePeriods {
public:
    // The feed runs on thread, which outlives it.
    PacedFeed(CaptureRing& ring, FeedState& state, PacingClock& clock, FeedThread& thread,
              std::unique_ptr<FrameProducer> producer, const PcmLayout& format, UINT32 periodFrames,
              std::wstring name, bool precise);
    ~PacedFeed() override;

    HRESULT Start() override;
    void Stop() override;
    std::wstring Name() const override { return name_; }

private:
    void Run();
    INT64 NextDeadline() override;
    void WriteDue(INT64 now) override;

    CaptureRing& ring_;
    FeedState& state_;
    std::optional<PreciseClock> precise_;
    // The clock given, or precise_ over it.
    PacingClock& pacing_;
    FeedThread& thread_;
    std::unique_ptr<FrameProducer> producer_;
    PcmLayout format_;
    UINT32 periodFrames_;
    std::wstring name_;
    std::vector<BYTE> period_;
    // Under the ring's section, from Start on.
    INT64 start_ = 0;
    UINT64 framesDone_ = 0;
    bool ended_ = false;
};
