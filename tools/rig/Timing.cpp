#include "Timing.h"

INT64 PerformanceTimeNow() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Split so that the product cannot overflow after a long uptime.
    const INT64 seconds = counter.QuadPart / frequency;
    const INT64 rest = counter.QuadPart % frequency;
    return seconds * 10000000 + rest * 10000000 / frequency;
}
