// The references that the filter's thread handovers are set against:
// - the wake of a thread that sleeps on a condition variable, as the filter's worker
//   sleeps in the device's wait, from the waker's call to the sleeper's return, once a
//   period from a sleep of the waker's own, as the pacing thread wakes it (the
//   latency's filter share);
// - a request to a waiting thread and its answer, through two events, as the filter's
//   state changes reach its worker (Stop makes two of them);
// - the end of a thread asleep on an event: from the event's signal until a join of
//   the thread returns, as Stop ends the worker, in this process with the modules it
//   has loaded, each of which the platform tells of the thread's end.
#pragma once

#include <windows.h>

#include <vector>

// rounds wakes, about one each periodMs; milliseconds, one per wake taken.
HRESULT MeasureThreadWake(size_t rounds, DWORD periodMs, std::vector<double>* wakes);

// rounds requests answered; milliseconds, one per request and answer.
HRESULT MeasureRequestRoundTrip(size_t rounds, std::vector<double>* roundTrips);

// rounds threads ended; milliseconds, one per thread.
HRESULT MeasureThreadEnd(size_t rounds, std::vector<double>* ends);
