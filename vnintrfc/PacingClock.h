// The time base of the paced sources and of the capture times. The library runs on
// the performance counter; tests put in a clock of their own to step time by hand.
#pragma once

#include "Handles.h"
#include "TimerMargin.h"

#include <windows.h>

#include <memory>

class PacingClock {
public:
    virtual ~PacingClock() = default;
    // 100 ns units from an arbitrary origin, never decreasing.
    virtual INT64 Now() = 0;
    // Returns true once Now() has reached the deadline, false as soon as stop is set.
    virtual bool SleepUntil(INT64 deadline, HANDLE stop) = 0;
    // A clock of the same time whose sleeps may run on another thread beside this one's;
    // none from a clock that has no such second sleeper.
    virtual std::unique_ptr<PacingClock> NewSleeper() { return nullptr; }
};

// The performance counter, with a high-resolution waitable timer where the system
// has one (the default timer would round every period up to 15.6 ms on Windows). A
// sleep is one wait on {stop, timer} with the timer set for the deadline itself, and
// nothing is spun: it wakes as late as the timer does (under Wine a median 0.7 ms),
// which costs no processor time. Deadlines are on the counter; the timer is set for
// what is left of each, because the system time that an absolute timer counts in can
// be stepped. A timer that fires before the deadline by the counter is waited on again
// for the rest.
class PerformanceClock : public PacingClock {
public:
    PerformanceClock();
    PerformanceClock(const PerformanceClock&) = delete;
    PerformanceClock& operator=(const PerformanceClock&) = delete;

    INT64 Now() override;
    bool SleepUntil(INT64 deadline, HANDLE stop) override;
    // With a timer of its own.
    std::unique_ptr<PacingClock> NewSleeper() override { return std::make_unique<PerformanceClock>(); }

private:
    // Waits left (100 ns) for the timer, or for stop: then WAIT_OBJECT_0.
    DWORD WaitForTimer(INT64 left, HANDLE stop);

    LARGE_INTEGER frequency_{};
    UniqueHandle timer_;
};

// Another clock's sleeps, made precise for those who ask (VNINTRFC_PACING_WAIT
// precise): that clock sleeps until a margin before the deadline, learnt from how late
// it wakes (TimerMargin), and the rest of the way is spun on the counter. It wakes
// within about 0.2 ms of the deadline, and pays for it with the spin (under Wine,
// whose timers wake up to 1.3 ms late, about 8 % of a core at 10 ms periods). A stop
// set during the spun stretch is seen by the next call.
class PreciseClock : public PacingClock {
public:
    explicit PreciseClock(PacingClock& timer) : timer_(timer) {}

    INT64 Now() override { return timer_.Now(); }
    bool SleepUntil(INT64 deadline, HANDLE stop) override;

private:
    PacingClock& timer_;
    TimerMargin margin_;
};
