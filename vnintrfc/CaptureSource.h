// What every source that runs on a thread of its own offers the device, and the
// status it shares with the device: its state and the counters that the ring does not
// keep itself.
#pragma once

#include "LossLog.h"

#include <windows.h>

#include <string>

struct SourceStatus {
    volatile LONG State = 0;  // VN_STATE_*
    volatile LONG Discontinuities = 0;
    volatile LONG SilentPackets = 0;
    volatile LONG Reopens = 0;
    LossLog Losses;

    void Reset(LONG state) {
        InterlockedExchange(&State, state);
        InterlockedExchange(&Discontinuities, 0);
        InterlockedExchange(&SilentPackets, 0);
        InterlockedExchange(&Reopens, 0);
        Losses.Reset();
    }
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Starts producing into the ring; a failure leaves nothing running.
    virtual HRESULT Start() = 0;
    // Ends the source's thread; returns once it has ended. Idempotent.
    virtual void Stop() = 0;
    virtual std::wstring Name() const = 0;
};
