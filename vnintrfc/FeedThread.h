// The thread that runs a device's feeds, one at a time, and the manual-reset event that
// asks the running one to stop. It is made for the first feed and kept for the next
// ones until it goes: under this runtime a new thread takes about a millisecond before
// it runs, which every Open would wait for. The thread is in the multithreaded
// apartment for its life.
#pragma once

#include "Handles.h"

#include <memory>

// What a feed leaves for its thread to release after it has finished.
class FeedLeftover {
public:
    virtual ~FeedLeftover() = default;
};

class FeedThread {
public:
    FeedThread() = default;
    FeedThread(const FeedThread&) = delete;
    FeedThread& operator=(const FeedThread&) = delete;
    // Stops the feed and ends the thread.
    ~FeedThread();

    // Runs feed->Body() on the thread. E_UNEXPECTED while a feed runs.
    template <class Feed, void (Feed::*Body)()>
    HRESULT Start(Feed* feed) {
        return Launch(&Trampoline<Feed, Body>, feed);
    }
    // Sets the stop event and returns once the feed's body has returned. Idempotent.
    void Stop();

    // From the feed's body only: released once the body has returned, so that Stop
    // does not wait for it; the next feed runs after it is gone.
    void LeaveBehind(std::unique_ptr<FeedLeftover> leftover) { leftover_ = std::move(leftover); }

    HANDLE StopEvent() const { return stop_.get(); }
    // Set once the feed's body has returned.
    HANDLE Finished() const { return finished_.get(); }

private:
    using Body = void (*)(void*);
    template <class Feed, void (Feed::*Body)()>
    static void Trampoline(void* feed) {
        (static_cast<Feed*>(feed)->*Body)();
    }
    HRESULT Launch(Body body, void* argument);
    static DWORD WINAPI ThreadMain(void* thread);

    UniqueHandle stop_;
    UniqueHandle wake_;
    UniqueHandle finished_;
    UniqueHandle thread_;
    // Written before wake_ is set, read by the thread after it wakes.
    Body body_ = nullptr;
    void* argument_ = nullptr;
    std::unique_ptr<FeedLeftover> leftover_;
    bool exit_ = false;
    bool running_ = false;
};
