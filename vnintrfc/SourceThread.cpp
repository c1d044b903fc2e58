#include "SourceThread.h"

#include "Event.h"
#include "Results.h"

HRESULT SourceThread::Launch(LPTHREAD_START_ROUTINE body, void* argument) {
    stop_ = NewEvent(EventReset::Manual);
    RETURN_HR_IF(HResultFromLastError(), !stop_);
    thread_.reset(CreateThread(nullptr, 0, body, argument, 0, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !thread_);
    return S_OK;
}

void SourceThread::Stop() {
    if (!thread_) return;
    SetEvent(stop_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
    // The empty handle makes a repeated Stop return at once.
    thread_.reset();
}
