// Self-registration: the COM server keys of every factory-table row, written straight
// into the registry through the narrow registry functions, the filter entries of the
// rows that carry a FilterSetup, made through the platform's filter mapper, and then
// the category instances of the rows that carry a CategoryInstanceSetup, through
// IFilterMapper2 only.
// Registering writes the server keys first; unregistering removes the filter entries
// first and the server keys last, only once the filter entries went away.
#pragma once

#include "FactoryTable.h"

// The way the filter mapper is created, and the way a registry key is deleted.
// Replaceable so that tests can make the platform fail on purpose.
using CreateMapperFunction = HRESULT (*)(REFCLSID classId, REFIID iid, void** out);
using DeleteKeyFunction = LONG (WINAPI*)(HKEY parent, LPCSTR name);
extern CreateMapperFunction CreateFilterMapper;
extern DeleteKeyFunction DeleteRegistryKey;

HRESULT RegisterModule(BOOL registering);
HRESULT UpdateServerKeys(const WCHAR* modulePath, BOOL registering);
HRESULT WriteServerKeys(REFCLSID classId, const WCHAR* name, const WCHAR* modulePath,
                        const WCHAR* threadingModel, const WCHAR* serverKeyName);
// S_OK once the class key is gone (also when it was never there); otherwise the
// failure that kept it.
HRESULT RemoveServerKeys(REFCLSID classId);
// Deletes the subkey with everything below it; S_OK exactly when it is gone afterwards.
HRESULT DeleteKeyTree(HKEY parent, const char* name);
HRESULT RegisterWithMapper2(const FilterSetup* record, IFilterMapper2* mapper, BOOL registering);
HRESULT RegisterWithMapper(const FilterSetup* record, IFilterMapper* mapper, BOOL registering);
