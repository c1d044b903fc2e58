// What the module needs to create and register the capture filter: the values of its
// factory row and its filter registration record.
#pragma once

#include "FilterSetup.h"
#include "HalcyraControl.h"
#include "ObjectCore.h"

// The factory row: display name, class identifier (CLSID_OsprelFilter, from
// HalcyraControl.h), creation function and registration record.
extern const WCHAR OsprelFilterDisplayName[];
// A new filter with no references, or null with E_OUTOFMEMORY in status. A filter
// returned with a failure in status is the caller's to destroy.
CRefObject* CreateOsprelFilter(IUnknown* outer, HRESULT* status);
extern const FilterSetup OsprelFilterSetup;

// The records that OsprelFilterSetup points to.
extern const REGFILTERPINS OsprelFilterPins;
extern const REGPINTYPES OsprelPinTypes;
