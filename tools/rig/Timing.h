// Time in the tests and the benchmark.
// - kHangGuardMs: the one time-out of every wait that only a hang reaches. It is longer
//   than any step takes on a loaded machine, so no test passes or fails by how long
//   something takes; a wait that is longer on purpose is a named multiple of it.
// - The performance counter in 100 ns units, converted exactly as the device library
//   converts it, so that the capture times it reports and the times taken here share
//   one time base and can be subtracted.
#pragma once

#include "ReferenceTime.h"

#include <windows.h>

constexpr DWORD kHangGuardMs = 30000;

INT64 PerformanceTimeNow();

inline double MillisecondsOf(INT64 units) { return static_cast<double>(units) / kTicksPerMillisecond; }
inline double SecondsOf(INT64 units) { return static_cast<double>(units) / kTicksPerSecond; }
