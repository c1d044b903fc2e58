// What the process holds and has used, for leak checks and the benchmark's figures.
// The runtime here reports no handle count of its own (always 0), so handles are counted
// by probing their values; it reports the private bytes as the page-file usage.
#pragma once

#include <windows.h>

int CountProcessThreads();
int CountOpenHandles();

struct ProcessSnapshot {
    ULONGLONG WorkingSetBytes = 0;
    ULONGLONG PrivateBytes = 0;
    int Handles = 0;
    int Threads = 0;
};

ProcessSnapshot TakeProcessSnapshot();
// User and kernel time of the whole process so far.
double ProcessCpuSeconds();
