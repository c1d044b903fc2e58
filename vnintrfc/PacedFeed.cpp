#include "PacedFeed.h"

#include "ProAudioPriority.h"
#include "ReferenceTime.h"
#include "VNIntrfc.h"

namespace {

// How far past a reader's next period this thread sleeps: not on a deadline, where the
// reader wakes.
constexpr double kReaderSlackPeriods = 4.5;

}  // namespace

PacedFeed::PacedFeed(CaptureRing& ring, FeedState& state, PacingClock& clock, FeedThread& thread,
                     std::unique_ptr<FrameProducer> producer, const PcmLayout& format, UINT32 periodFrames,
                     std::wstring name, bool precise)
    : ring_(ring),
      state_(state),
      precise_(precise ? std::optional<PreciseClock>(std::in_place, clock) : std::nullopt),
      pacing_(precise_ ? static_cast<PacingClock&>(*precise_) : clock),
      thread_(thread),
      producer_(std::move(producer)),
      format_(format),
      periodFrames_(periodFrames),
      name_(std::move(name)),
      period_(static_cast<size_t>(periodFrames) * format.FrameBytes()) {}

PacedFeed::~PacedFeed() { Stop(); }

HRESULT PacedFeed::Start() {
    start_ = pacing_.Now();
    framesDone_ = 0;
    ended_ = false;
    ring_.Pace(this, !precise_);
    const HRESULT started = thread_.Start<PacedFeed, &PacedFeed::Run>(this);
    if (FAILED(started)) ring_.Pace(nullptr, false);
    return started;
}

void PacedFeed::Stop() {
    // First, so that no reader makes a period once this returns.
    ring_.Pace(nullptr, false);
    thread_.Stop();
}

void PacedFeed::Run() {
    const ProAudioPriority priority;
    // While a waiting reader makes the periods, this thread looks in between its wakes
    // and only every few periods, for a reader that has stopped waiting; every call of a
    // reader or an observer makes what is due meanwhile.
    const INT64 slack = static_cast<INT64>(kReaderSlackPeriods * periodFrames_ * kTicksPerSecond / format_.SampleRate);
    INT64 deadline = 0;
    for (bool byReader = false; ring_.NextPacedDeadline(&deadline, &byReader);) {
        if (!pacing_.SleepUntil(byReader ? deadline + slack : deadline, thread_.StopEvent())) return;
        ring_.WritePacedPeriods();
    }
}

INT64 PacedFeed::NextDeadline() {
    // The period's audio is complete, as a recorder would have it, at its end.
    return start_ + static_cast<INT64>((framesDone_ + periodFrames_) * kTicksPerSecond / format_.SampleRate);
}

void PacedFeed::WriteDue(INT64 now) {
    while (!ended_) {
        const INT64 deadline = NextDeadline();
        if (deadline > now) return;
        const UINT32 made = producer_->Produce(period_.data(), periodFrames_);
        framesDone_ += periodFrames_;
        ring_.Write(period_.data(), made, deadline);
        if (made < periodFrames_) {
            ended_ = true;
            state_ = VN_STATE_ENDED;
            ring_.MarkEnded();
        }
    }
}
