// How early the precise clock (PreciseClock) has its timer wake, learnt from how
// late the timer wakes. A wake past the deadline by more than that clock's tolerance
// raises the margin to what that wake needed (by at most 0.5 ms at a time, so that
// one stray costs little).
// Wakes on time lower it: quickly down to the level the last late wake needed, then
// slowly, probing whether less will do. So a precise timer ends with no margin and
// nothing spun, and Wine's, which wakes on the first whole millisecond after the due
// time counted from the start of the wait (then 0.2 ms more), settles just above 1 ms
// with one wake about 0.25 ms late every few seconds. (A margin fixed by the lateness
// seen is wrong there: the lateness depends on the margin.) Never more than 2 ms: a
// timer later than that is left late rather than spun for, which on a busy machine
// would only be preempted.
#pragma once

#include <windows.h>

class TimerMargin {
public:
    // 100 ns units.
    INT64 Current() const { return margin_; }
    // How far past its deadline a timer set Current() early woke; negative if before.
    void Record(INT64 pastDeadline);

private:
    INT64 margin_ = 15000;
    INT64 lastNeeded_ = 0;
};
