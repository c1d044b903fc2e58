// What feeds the ring from a thread of its own: the paced test signal or WAV replay, or
// a system device's endpoint. The device starts and stops one at a time; the feed
// shares its state (VN_STATE_*) with the device.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

using FeedState = std::atomic<LONG>;

class FrameFeed {
public:
    virtual ~FrameFeed() = default;
    // Starts producing into the ring; a failure leaves nothing running.
    virtual HRESULT Start() = 0;
    // Ends the feed's thread; returns once it has ended. Idempotent.
    virtual void Stop() = 0;
    virtual std::wstring Name() const = 0;
};
