// What a paced feed lets the ring do: make the periods that are due. A reader that
// waits in the ring makes the next period on its own thread as soon as its own timer
// wakes it, instead of sleeping until the feed's thread has made it and woken it (under
// this runtime that wake is about 0.04 ms, and costs both threads); the feed's thread
// still makes every period that no reader has made by the time it wakes.
#pragma once

#include <windows.h>

class DuePeriods {
public:
    // Both under the ring's section. When the next period is due.
    virtual INT64 NextDeadline() = 0;
    // Makes and writes every period due by now.
    virtual void WriteDue(INT64 now) = 0;

protected:
    ~DuePeriods() = default;
};
