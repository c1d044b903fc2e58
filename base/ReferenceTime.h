// Time in 100 ns units: DirectShow's REFERENCE_TIME, WASAPI's periods, and the
// performance counter as the device library reports it, so that the times of the
// library, the filter and the tools share one base and can be subtracted.
#pragma once

#include <windows.h>

constexpr INT64 kTicksPerSecond = 10000000;
constexpr INT64 kTicksPerMillisecond = kTicksPerSecond / 1000;

// A performance-counter reading in 100 ns units, split so that the product cannot
// overflow after a long uptime.
inline INT64 TicksFromCounter(INT64 counter, INT64 frequency) {
    return counter / frequency * kTicksPerSecond + counter % frequency * kTicksPerSecond / frequency;
}
