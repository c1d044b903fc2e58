// The classes the module can create, and the records from which it registers them.
// The table itself is defined by the module that is built from this library: every
// DLL made with halcyra_add_module supplies its own FactoryTable and FactoryCount.
#pragma once

#include "CategoryInstanceSetup.h"
#include "FilterSetup.h"
#include "MediaGraphHost.h"
#include "ObjectCore.h"

struct FactoryEntry {
    const WCHAR* DisplayName;
    const CLSID* ClassId;
    // Creates one object with RefCount 0. A failure goes into the status, which holds
    // S_OK on entry; an object returned with a failure is the caller's to destroy.
    CRefObject* (*CreateFunction)(IUnknown* outer, HRESULT* status);
    // Called at load (TRUE) and unload (FALSE); may be null.
    void (*InitFunction)(BOOL loading, const CLSID* classId);
    // Null for a class that is not a filter.
    const FilterSetup* SetupData;
    // The class's instances in a filter category; null for a class without any.
    const CategoryInstanceSetup* Instances;
};

extern const FactoryEntry FactoryTable[];
extern const int FactoryCount;
