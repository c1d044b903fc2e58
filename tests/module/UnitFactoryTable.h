// The factory table of module_tests: a filter with registration data, a helper class
// without it, and classes whose creation fails in each of the ways the factory knows.
#pragma once

#include "TestClasses.h"

#include <vector>

struct InitCall {
    BOOL Loading;
    const CLSID* ClassId;
};
// Every InitFunction call of the table's rows, in order.
extern std::vector<InitCall> InitCalls;

extern const FilterSetup UnitFilterSetup;
