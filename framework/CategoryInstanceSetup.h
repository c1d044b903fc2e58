// The registration record of a class that is listed as instances of a filter category
// (as the system's audio capture devices are) rather than as one filter entry: what
// the module's self-registration hands to the platform's filter mapper for each
// instance. All instances share the class's merit and pins; each has its own name and
// the values of its own property bag.
#pragma once

#include "MediaGraphHost.h"

#include <functional>
#include <string>
#include <vector>

struct CategoryInstance {
    std::wstring FriendlyName;
    // Its key among the category's instances: distinct, without a backslash.
    std::wstring KeyName;
    // Writes the instance's values into its property bag once its entry is made.
    std::function<HRESULT(IPropertyBag* bag)> WriteProperties;
};

struct CategoryInstanceSetup {
    const CLSID* Category;
    DWORD Merit;
    DWORD PinCount;
    const REGFILTERPINS* Pins;
    // The instances of this moment, asked for at each registration; may throw
    // std::bad_alloc.
    std::vector<CategoryInstance> (*ListInstances)();
};
