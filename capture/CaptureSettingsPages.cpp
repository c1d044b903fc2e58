/*
 * Offers a settings dialog one page identifier, in an array allocated for the caller.
 */
#include "CaptureSettingsPages.h"

#include "Results.h"

#include <objbase.h>

const CLSID CLSID_HalcyraCaptureSettings = {0xf683362e, 0xcc78, 0x4d75, {0xae, 0x0a, 0x88, 0xfe, 0xa9, 0x9c, 0x5b, 0x0f}};

HRESULT STDMETHODCALLTYPE CaptureSettingsPages::GetPages(CAUUID* pages) {
    RETURN_HR_IF_NULL(E_POINTER, pages);
    // Set before the allocation, so that running out of memory leaves a count of zero.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, pages->pElems);
    pages->pElems[0] = CLSID_HalcyraCaptureSettings;
    pages->cElems = 1;
    return S_OK;
}
