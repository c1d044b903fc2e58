/*
 * Reads the process's memory use through psapi, takes its handle and thread counts from
 * ProcessCounts.h and its CPU time from the system, and turns a snapshot into JSON.
 */
#include "ProcessSnapshot.h"

#include "ProcessCounts.h"

#include <psapi.h>

namespace {

// FILETIME splits a count of 100 ns units into two halves; a high half of 1 with a low half of 0
// makes 4294967296 units, about 429.5 s.
double Seconds(const FILETIME& time) {
    ULARGE_INTEGER units;
    units.LowPart = time.dwLowDateTime;
    units.HighPart = time.dwHighDateTime;
    return static_cast<double>(units.QuadPart) / 10000000.0;
}

}  // namespace

JsonObject ProcessSnapshot::Json() const {
    return JsonObject()
        .Count("working_set_bytes", static_cast<long long>(WorkingSetBytes))
        .Count("private_bytes", static_cast<long long>(PrivateBytes))
        .Count("handles", Handles)
        .Count("threads", Threads);
}

ProcessSnapshot TakeProcessSnapshot() {
    ProcessSnapshot snapshot;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    // On failure both byte fields keep their initial 0, and the two counts below are still taken.
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
        snapshot.WorkingSetBytes = memory.WorkingSetSize;
        snapshot.PrivateBytes = memory.PagefileUsage;
    }
    snapshot.Handles = CountOpenHandles();
    snapshot.Threads = CountProcessThreads();
    return snapshot;
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}
