#include "PacedFeed.h"

#include "ProAudioPriority.h"
#include "ReferenceTime.h"
#include "VNIntrfc.h"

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

HRESULT PacedFeed::Start() { return thread_.Start<PacedFeed, &PacedFeed::Run>(this); }

void PacedFeed::Stop() { thread_.Stop(); }

void PacedFeed::Run() {
    const ProAudioPriority priority;
    const INT64 start = pacing_.Now();
    for (UINT64 framesDone = 0;;) {
        framesDone += periodFrames_;
        // The period's audio is complete, as a recorder would have it, at its end.
        const INT64 deadline = start + static_cast<INT64>(framesDone * kTicksPerSecond / format_.SampleRate);
        if (!pacing_.SleepUntil(deadline, thread_.StopEvent())) return;
        const UINT32 made = producer_->Produce(period_.data(), periodFrames_);
        ring_.Write(period_.data(), made, deadline);
        if (made < periodFrames_) {
            state_ = VN_STATE_ENDED;
            ring_.MarkEnded();
            return;
        }
    }
}
