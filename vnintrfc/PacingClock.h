// The time base of the paced sources and of the capture times. The library runs on
// the performance counter; tests put in a clock of their own to step time by hand.
#pragma once

#include "Handles.h"

class PacingClock {
public:
    virtual ~PacingClock() = default;
    // 100 ns units from an arbitrary origin, never decreasing.
    virtual INT64 Now() = 0;
    // Returns true once Now() has reached the deadline, false as soon as stop is set.
    virtual bool SleepUntil(INT64 deadline, HANDLE stop) = 0;
};

// The performance counter, with a high-resolution waitable timer where the system
// has one (the default timer would round every period up to 15.6 ms on Windows).
class PerformanceClock : public PacingClock {
public:
    PerformanceClock();
    PerformanceClock(const PerformanceClock&) = delete;
    PerformanceClock& operator=(const PerformanceClock&) = delete;

    INT64 Now() override;
    bool SleepUntil(INT64 deadline, HANDLE stop) override;

private:
    LARGE_INTEGER frequency_{};
    UniqueHandle timer_;
};
