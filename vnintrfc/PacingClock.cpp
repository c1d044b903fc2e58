#include "PacingClock.h"

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

}  // namespace

PerformanceClock::PerformanceClock() {
    QueryPerformanceFrequency(&frequency_);
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer_) timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
}

INT64 PerformanceClock::Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Split so that the product cannot overflow after a long uptime.
    const INT64 seconds = counter.QuadPart / frequency_.QuadPart;
    const INT64 rest = counter.QuadPart % frequency_.QuadPart;
    return seconds * 10000000 + rest * 10000000 / frequency_.QuadPart;
}

bool PerformanceClock::SleepUntil(INT64 deadline, HANDLE stop) {
    for (;;) {
        const INT64 left = deadline - Now();
        if (left <= 0) return WaitForSingleObject(stop, 0) != WAIT_OBJECT_0;
        LARGE_INTEGER due;
        due.QuadPart = -left;
        if (timer_ && SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
            const HANDLE waits[] = {stop, timer_.get()};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return false;
        } else if (WaitForSingleObject(stop, static_cast<DWORD>((left + 9999) / 10000)) == WAIT_OBJECT_0) {
            return false;
        }
    }
}
