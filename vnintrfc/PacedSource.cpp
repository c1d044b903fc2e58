#include "PacedSource.h"

#include "Results.h"
#include "VNIntrfc.h"

PacedSource::PacedSource(CaptureRing& ring, SourceStatus& status, PacingClock& clock,
                         std::unique_ptr<FrameProducer> producer, const PcmFormat& format, UINT32 periodFrames,
                         std::wstring name)
    : ring_(ring),
      status_(status),
      clock_(clock),
      producer_(std::move(producer)),
      format_(format),
      periodFrames_(periodFrames),
      name_(std::move(name)),
      period_(static_cast<size_t>(periodFrames) * format.FrameBytes()) {}

PacedSource::~PacedSource() { Stop(); }

HRESULT PacedSource::Start() {
    stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !stop_);
    thread_.reset(CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !thread_);
    return S_OK;
}

void PacedSource::Stop() {
    if (!thread_) return;
    SetEvent(stop_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}

DWORD WINAPI PacedSource::ThreadEntry(void* self) {
    static_cast<PacedSource*>(self)->Run();
    return 0;
}

void PacedSource::Run() {
    const INT64 start = clock_.Now();
    for (UINT64 framesDone = 0;;) {
        framesDone += periodFrames_;
        // The period's audio is complete, as a recorder would have it, at its end.
        const INT64 deadline = start + static_cast<INT64>(framesDone * 10000000 / format_.SampleRate);
        if (!clock_.SleepUntil(deadline, stop_.get())) return;
        const UINT32 made = producer_->Produce(period_.data(), periodFrames_);
        ring_.Write(period_.data(), made, deadline);
        if (made < periodFrames_) {
            InterlockedExchange(&status_.State, VN_STATE_ENDED);
            ring_.MarkEnded();
            return;
        }
    }
}
