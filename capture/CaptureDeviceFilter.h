// CCaptureDeviceFilter, "Varnock Halcyra Capture Device": COsprelFilter as one of the
// system's audio capture devices. Its pin is a CCaptureDeviceStream. The device
// enumerator creates it for an instance of the audio capture category and loads the
// instance's property bag, which names the source (CaptureDeviceSource.h); created
// directly, it records from the default recording device. It says that it is a
// source (IAMFilterMiscFlags) and names its settings page (ISpecifyPropertyPages).
#pragma once

#include "CaptureSettingsPages.h"
#include "OsprelFilter.h"

#include <ocidl.h>

class CCaptureDeviceStream;

class CCaptureDeviceFilter : public COsprelFilter, public IPersistPropertyBag, public IAMFilterMiscFlags,
                             public CaptureSettingsPages {
public:
    CCaptureDeviceFilter(IUnknown* outer, HRESULT* status);

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    FORWARD_IUNKNOWN_TO_OWNER()

    // IPersist, of IBaseFilter and of IPersistPropertyBag alike.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    // IPersistPropertyBag. InitNew or Load once, before anything else: E_UNEXPECTED after
    // either has succeeded. Load takes the bag's source and switches capture on; a bag
    // without a usable source fails it (CaptureDeviceSource.h) and changes nothing.
    HRESULT STDMETHODCALLTYPE InitNew() override;
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

private:
    CCaptureDeviceStream* CapturePin();

    bool initialised_ = false;
};
