// The one thread of a feed and the manual-reset event that asks it to stop.
#pragma once

#include "Handles.h"

class FeedThread {
public:
    FeedThread() = default;
    FeedThread(const FeedThread&) = delete;
    FeedThread& operator=(const FeedThread&) = delete;
    ~FeedThread() { Stop(); }

    // Runs feed->Body() on a new thread.
    template <class Feed, void (Feed::*Body)()>
    HRESULT Start(Feed* feed) {
        return Launch(&Trampoline<Feed, Body>, feed);
    }
    // Sets the stop event and returns once the thread has ended. Idempotent.
    void Stop();

    HANDLE StopEvent() const { return stop_.get(); }
    HANDLE Thread() const { return thread_.get(); }

private:
    template <class Feed, void (Feed::*Body)()>
    static DWORD WINAPI Trampoline(void* feed) {
        (static_cast<Feed*>(feed)->*Body)();
        return 0;
    }
    HRESULT Launch(LPTHREAD_START_ROUTINE body, void* argument);

    UniqueHandle stop_;
    UniqueHandle thread_;
};
