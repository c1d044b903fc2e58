// The reference that the filter's share of a latency is set against: how long the
// platform takes to wake a thread that sleeps on a condition variable, as the filter's
// worker sleeps in the device's wait, from the waker's call to the sleeper's return.
// The waker wakes it once a period, from a sleep of its own, as the pacing thread does.
#pragma once

#include <windows.h>

#include <vector>

// rounds wakes, about one each periodMs; milliseconds, one per wake taken.
HRESULT MeasureThreadWake(size_t rounds, DWORD periodMs, std::vector<double>* wakes);
