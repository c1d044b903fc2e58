#include "Timing.h"

#include "ReferenceTime.h"

INT64 PerformanceTimeNow() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return TicksFromCounter(counter.QuadPart, frequency);
}
