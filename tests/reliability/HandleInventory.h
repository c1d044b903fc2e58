// The process's open handles by value and kind, so that a failed handle count can say
// what was left open. Counted by probing, as ProcessCounts does.
#pragma once

#include <windows.h>

#include <map>
#include <string>

using HandleInventory = std::map<ULONG_PTR, std::string>;

HandleInventory TakeHandleInventory();
// "Event 0x1c4, Thread 0x1c8": the handles of after that before did not have.
std::string NewHandles(const HandleInventory& before, const HandleInventory& after);
