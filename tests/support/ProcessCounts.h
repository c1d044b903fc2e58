// Counts of the process's threads and open handles, for leak checks. The runtime here
// reports no handle count of its own, so handles are counted by probing their values.
#pragma once

#include <windows.h>

int CountProcessThreads();
int CountOpenHandles();
