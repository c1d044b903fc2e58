// ISpecifyPropertyPages of the capture-device filter and of its pin: both name the
// module's own settings page, "Varnock Halcyra Capture Settings". The runtime offers
// no audio stream-format page of its own, so the pin names the same page. A class
// that derives from this answers QueryInterface for it and forwards IUnknown.
#pragma once

#include <ocidl.h>

// {F683362E-CC78-4D75-AE0A-88FEA99C5B0F}
extern const CLSID CLSID_HalcyraCaptureSettings;

class CaptureSettingsPages : public ISpecifyPropertyPages {
public:
    // One page, in task memory that the caller frees with CoTaskMemFree.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
};
