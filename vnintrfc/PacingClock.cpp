#include "PacingClock.h"

#include "ReferenceTime.h"

#include <algorithm>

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
    return TicksFromCounter(counter.QuadPart, frequency_.QuadPart);
}

bool PerformanceClock::SleepUntil(INT64 deadline, HANDLE stop) {
    INT64 left = deadline - Now();
    if (left <= 0) return WaitForSingleObject(stop, 0) != WAIT_OBJECT_0;
    do {
        // The wait saw stop unset: looking again would cost a server call per period under Wine.
        if (WaitForTimer(left, stop) == WAIT_OBJECT_0) return false;
        left = deadline - Now();
    } while (left > 0);
    return true;
}

DWORD PerformanceClock::WaitForTimer(INT64 left, HANDLE stop) {
    LARGE_INTEGER relative;
    relative.QuadPart = -left;
    if (timer_ && SetWaitableTimer(timer_.get(), &relative, 0, nullptr, nullptr, FALSE)) {
        const HANDLE waits[] = {stop, timer_.get()};
        return WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    return WaitForSingleObject(stop, static_cast<DWORD>((left + 9999) / 10000));
}

bool PreciseClock::SleepUntil(INT64 deadline, HANDLE stop) {
    // At least half of what is left goes to the timer, so a short period spins at most half.
    const INT64 due = deadline - std::clamp<INT64>((deadline - Now()) / 2, 0, margin_.Current());
    const bool waits = due > Now();
    if (!timer_.SleepUntil(due, stop)) return false;
    if (waits) margin_.Record(Now() - deadline);
    while (Now() < deadline) YieldProcessor();
    return true;
}
