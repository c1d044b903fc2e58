/*
 * Keeps time as a number that Advance raises; SleepUntil checks it under the lock and otherwise
 * waits for the next advance or for stop.
 */
#include "ManualClock.h"

#include "Event.h"
#include "Timing.h"

ManualClock::ManualClock()
    : advanced_(NewEvent(EventReset::Automatic)), idle_(NewEvent(EventReset::Manual)) {}

INT64 ManualClock::Now() {
    SectionLock hold(section_);
    return now_;
}

bool ManualClock::SleepUntil(INT64 deadline, HANDLE stop) {
    InterlockedIncrement(&sleepers_);
    bool reached = false;
    for (;;) {
        {
            SectionLock hold(section_);
            if (now_ >= deadline) {
                reached = true;
                break;
            }
            SetEvent(idle_.get());
        }
        const HANDLE waits[] = {stop, advanced_.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) break;
    }
    // Otherwise the idle mark of a stopped sleeper would satisfy WaitUntilIdle for the next one.
    if (!reached) ResetEvent(idle_.get());
    InterlockedDecrement(&sleepers_);
    return reached && WaitForSingleObject(stop, 0) != WAIT_OBJECT_0;
}

void ManualClock::Advance(INT64 ticks) {
    {
        SectionLock hold(section_);
        now_ += ticks;
        // Cleared together with the new time, so WaitUntilIdle can't return on a sleep judged
        // against the old one.
        ResetEvent(idle_.get());
    }
    SetEvent(advanced_.get());
}

bool ManualClock::WaitUntilIdle() { return WaitForSingleObject(idle_.get(), kHangGuardMs) == WAIT_OBJECT_0; }
