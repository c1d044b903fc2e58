// The module's one class: the capture filter.
#include "FactoryTable.h"

#include "OsprelFilterRegistration.h"

extern const FactoryEntry FactoryTable[] = {
    {OsprelFilterDisplayName, &CLSID_OsprelFilter, CreateOsprelFilter, nullptr, &OsprelFilterSetup},
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
