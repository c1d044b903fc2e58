// The time base of the paced sources and of the capture times. The library runs on
// the performance counter; tests put in a clock of their own to step time by hand.
#pragma once

#include "Handles.h"
#include "TimerMargin.h"

#include <windows.h>

class PacingClock {
public:
    virtual ~PacingClock() = default;
    // 100 ns units from an arbitrary origin, never decreasing.
    virtual INT64 Now() = 0;
    // Returns true once Now() has reached the deadline, false as soon as stop is set.
    virtual bool SleepUntil(INT64 deadline, HANDLE stop) = 0;
};

// The performance counter, with a high-resolution waitable timer where the system
// has one (the default timer would round every period up to 15.6 ms on Windows). The
// timer is set a margin early and the rest of the way is spun on the counter, because
// a timer wakes late (under Wine by up to 1.3 ms). A period costs setting the timer
// and one wait on {stop, timer}, nothing more; a stop set during the last stretch is
// seen by the next call.
class PerformanceClock : public PacingClock {
public:
    PerformanceClock();
    PerformanceClock(const PerformanceClock&) = delete;
    PerformanceClock& operator=(const PerformanceClock&) = delete;

    INT64 Now() override;
    bool SleepUntil(INT64 deadline, HANDLE stop) override;

private:
    // Waits left (100 ns) for the timer, or for stop: then WAIT_OBJECT_0.
    DWORD WaitForTimer(INT64 left, HANDLE stop);

    TimerMargin margin_;
    LARGE_INTEGER frequency_{};
    UniqueHandle timer_;
};
