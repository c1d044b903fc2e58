#include "PacedFeed.h"

#include "ProAudioPriority.h"
#include "ReferenceTime.h"
#include "VNIntrfc.h"

namespace {

// Where readers pace the ring, how far past each deadline this thread sleeps: every
// few periods, and between the deadlines, where a waiting reader wakes.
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
    // Where readers pace the ring, their calls make what is due, and this thread keeps
    // the ring filled for when none calls (its overruns, and a catch-up kept short).
    const INT64 slack = static_cast<INT64>(kReaderSlackPeriods * periodFrames_ * kTicksPerSecond / format_.SampleRate);
    INT64 deadline = 0;
    for (bool readersPace = false; ring_.NextPacedDeadline(&deadline, &readersPace);) {
        if (!pacing_.SleepUntil(readersPace ? deadline + slack : deadline, thread_.StopEvent())) return;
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
