// What the process holds at one moment, and the CPU time it has used. Under this
// runtime the handle count that the system reports is always 0, and the private bytes
// are reported as the page-file usage, so handles are counted by probing.
#pragma once

#include "JsonObject.h"

#include <windows.h>

struct ProcessSnapshot {
    ULONGLONG WorkingSetBytes = 0;
    ULONGLONG PrivateBytes = 0;
    int Handles = 0;
    int Threads = 0;

    JsonObject Json() const;
};

ProcessSnapshot TakeProcessSnapshot();
// User and kernel time of the whole process so far.
double ProcessCpuSeconds();
