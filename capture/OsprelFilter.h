// COsprelFilter, the module's capture filter: "Osprel" is the design's name for what users
// see as the "Varnock Halcyra Filter". A source filter with one capture pin,
// CHalcyraStream. A host may query the filter itself for the pin's format and control
// interfaces; the filter hands those queries to the pin.
#pragma once

#include "SourceFilterCore.h"

class CHalcyraStream;

class COsprelFilter : public CSourceFilterCore {
public:
    // status receives a failure when the pin cannot be created or cannot join.
    COsprelFilter(IUnknown* outer, HRESULT* status);
    ~COsprelFilter() override;

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;

protected:
    // Builds a capture pin that joins the filter; null when it cannot be allocated.
    using PinCreator = CHalcyraStream* (*)(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name);
    // For a derived filter: its own class identifier and its own kind of capture pin.
    COsprelFilter(IUnknown* outer, HRESULT* status, REFCLSID classId, PinCreator createPin);
};
