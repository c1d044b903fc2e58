#include "ProcessCounts.h"

#include "Handles.h"

#include <psapi.h>
#include <tlhelp32.h>

namespace {

ULONGLONG Units(const FILETIME& time) {
    ULARGE_INTEGER units;
    units.LowPart = time.dwLowDateTime;
    units.HighPart = time.dwHighDateTime;
    return units.QuadPart;
}

}  // namespace

int CountProcessThreads() {
    // INVALID_HANDLE_VALUE on failure, as CreateFile.
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return -1;
    const DWORD process = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == process) ++count;
    }
    return count;
}

int CountOpenHandles() {
    int count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

ProcessSnapshot TakeProcessSnapshot() {
    ProcessSnapshot snapshot;
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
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
    // Summed as integers: two readings a tick apart differ exactly by the tick.
    return static_cast<double>(Units(kernel) + Units(user)) / 10000000.0;
}
