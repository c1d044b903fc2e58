#include "PacedSource.h"

#include "ProAudioPriority.h"
#include "VNIntrfc.h"

PacedSource::PacedSource(CaptureRing& ring, SourceStatus& status, PacingClock& clock,
                         std::unique_ptr<FrameProducer> producer, const PcmLayout& format, UINT32 periodFrames,
                         std::wstring name, bool precise)
    : ring_(ring),
      status_(status),
      precise_(precise ? std::optional<PreciseClock>(std::in_place, clock) : std::nullopt),
      pacing_(precise_ ? static_cast<PacingClock&>(*precise_) : clock),
      producer_(std::move(producer)),
      format_(format),
      periodFrames_(periodFrames),
      name_(std::move(name)),
      period_(static_cast<size_t>(periodFrames) * format.FrameBytes()) {}

PacedSource::~PacedSource() { Stop(); }

HRESULT PacedSource::Start() { return thread_.Start<PacedSource, &PacedSource::Run>(this); }

void PacedSource::Stop() { thread_.Stop(); }

void PacedSource::Run() {
    const ProAudioPriority priority;
    const INT64 start = pacing_.Now();
    for (UINT64 framesDone = 0;;) {
        framesDone += periodFrames_;
        // The period's audio is complete, as a recorder would have it, at its end.
        const INT64 deadline = start + static_cast<INT64>(framesDone * 10000000 / format_.SampleRate);
        if (!pacing_.SleepUntil(deadline, thread_.StopEvent())) return;
        const UINT32 made = producer_->Produce(period_.data(), periodFrames_);
        ring_.Write(period_.data(), made, deadline);
        if (made < periodFrames_) {
            InterlockedExchange(&status_.State, VN_STATE_ENDED);
            ring_.MarkEnded();
            return;
        }
    }
}
