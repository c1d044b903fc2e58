/*
 * Runs feed bodies one after another on a single thread that sleeps on wake_ between them. Launch
 * stores the body and wakes the thread; Stop sets stop_ and waits for finished_.
 */
#include "FeedThread.h"

#include "ComApartment.h"
#include "Event.h"
#include "Results.h"

FeedThread::~FeedThread() {
    Stop();
    if (!thread_) return;
    exit_ = true;
    SetEvent(wake_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
}

HRESULT FeedThread::Launch(Body body, void* argument) {
    // Only Stop clears running_, so even a body that returned by itself needs a Stop before the
    // next Launch.
    RETURN_HR_IF(E_UNEXPECTED, running_);
    if (!thread_) {
        stop_ = NewEvent(EventReset::Manual);
        wake_ = NewEvent(EventReset::Automatic);
        finished_ = NewEvent(EventReset::Manual);
        RETURN_HR_IF(HResultFromLastError(), !stop_ || !wake_ || !finished_);
        thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
        RETURN_HR_IF(HResultFromLastError(), !thread_);
    }
    // Both may still be set from the last run: stop_ would end the new body at once, finished_
    // would let Stop return early.
    ResetEvent(stop_.get());
    ResetEvent(finished_.get());
    body_ = body;
    argument_ = argument;
    running_ = true;
    SetEvent(wake_.get());
    return S_OK;
}

void FeedThread::Stop() {
    if (!running_) return;
    SetEvent(stop_.get());
    WaitForSingleObject(finished_.get(), INFINITE);
    running_ = false;
}

DWORD WINAPI FeedThread::ThreadMain(void* thread) {
    auto& self = *static_cast<FeedThread*>(thread);
    // For the thread's life: what a feed keeps of COM between its opens stays valid.
    const ComApartment apartment;
    for (;;) {
        WaitForSingleObject(self.wake_.get(), INFINITE);
        if (self.exit_) return 0;
        self.body_(self.argument_);
        std::unique_ptr<FeedLeftover> leftover = std::move(self.leftover_);
        SetEvent(self.finished_.get());
        // A body launched meanwhile waits for this release: wake_ stays set until the loop comes
        // round.
        leftover.reset();
    }
}
