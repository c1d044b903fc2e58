// The performance counter in 100 ns units, converted exactly as the device library
// converts it, so that the capture times it reports and the times taken here share one
// time base and can be subtracted.
#pragma once

#include <windows.h>

INT64 PerformanceTimeNow();

inline double MillisecondsOf(INT64 units) { return static_cast<double>(units) / 10000.0; }
inline double SecondsOf(INT64 units) { return static_cast<double>(units) / 10000000.0; }
