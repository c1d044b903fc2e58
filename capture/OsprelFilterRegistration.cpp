/*
 * Defines the constant records that describe the capture filter and its output pin for
 * registration, and the function that creates the filter.
 */
#include "OsprelFilterRegistration.h"

#include "OsprelFilter.h"

#include <new>

namespace {

// The registered pin name differs from the name the pin reports.
WCHAR kRegisteredPinName[] = L"Output";
constexpr WCHAR kConnectsToPin[] = L"Input";

}  // namespace

const WCHAR OsprelFilterDisplayName[] = L"Varnock Halcyra Filter";

CRefObject* CreateOsprelFilter(IUnknown* outer, HRESULT* status) {
    auto* filter = new (std::nothrow) COsprelFilter(outer, status);
    // A failed allocation never runs the constructor, so status has to be written here; otherwise
    // the constructor has set it.
    if (filter == nullptr) *status = E_OUTOFMEMORY;
    return filter;
}

const REGPINTYPES OsprelPinTypes = {&MEDIATYPE_Audio, &CLSID_NULL};

const REGFILTERPINS OsprelFilterPins = {
    kRegisteredPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, kConnectsToPin, 1, &OsprelPinTypes,
};

const FilterSetup OsprelFilterSetup = {&CLSID_OsprelFilter, OsprelFilterDisplayName, MERIT_UNLIKELY, 1,
                                       &OsprelFilterPins};
