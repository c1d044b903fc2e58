// The filter registration record: what the module's self-registration hands to the
// platform's filter mapper for one filter. Its pins are passed on as they stand.
#pragma once

#include "MediaGraphHost.h"

struct FilterSetup {
    const CLSID* ClassId;
    const WCHAR* Name;
    DWORD Merit;
    DWORD PinCount;
    const REGFILTERPINS* Pins;
};
