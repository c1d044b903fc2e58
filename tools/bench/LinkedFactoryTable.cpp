// The factory table of the module code linked into the benchmark: the capture filter,
// as halcyra.ax lists it.
#include "FactoryTable.h"
#include "OsprelFilterRegistration.h"

extern const FactoryEntry FactoryTable[] = {
    {OsprelFilterDisplayName, OsprelFilterSetup.ClassId, CreateOsprelFilter, nullptr, &OsprelFilterSetup},
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
