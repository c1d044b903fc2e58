// A pacing clock that moves only when the test says so. WaitUntilIdle returns once
// the source's thread has done everything that is due and sleeps towards a deadline
// still ahead, so that a test can look at the buffer without any timing.
#pragma once

#include "PacingClock.h"

#include "Handles.h"

class ManualClock : public PacingClock {
public:
    ManualClock();

    INT64 Now() override;
    bool SleepUntil(INT64 deadline, HANDLE stop) override;

    void Advance(INT64 ticks);
    // False when the hang guard ran out.
    bool WaitUntilIdle();
    LONG Sleepers() const { return sleepers_; }

private:
    CriticalSection section_;
    INT64 now_ = 0;
    volatile LONG sleepers_ = 0;
    UniqueHandle advanced_;
    UniqueHandle idle_;
};
