#include "FeedThread.h"

#include "Event.h"
#include "Results.h"

HRESULT FeedThread::Launch(LPTHREAD_START_ROUTINE body, void* argument) {
    stop_ = NewEvent(EventReset::Manual);
    RETURN_HR_IF(HResultFromLastError(), !stop_);
    thread_.reset(CreateThread(nullptr, 0, body, argument, 0, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !thread_);
    return S_OK;
}

void FeedThread::Stop() {
    if (!thread_) return;
    SetEvent(stop_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}
