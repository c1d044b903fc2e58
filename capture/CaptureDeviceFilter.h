// CCaptureDeviceFilter, "Varnock Halcyra Capture Device": COsprelFilter as one of the
// system's audio capture devices. Its pin is a CCaptureDeviceStream. The device
// enumerator creates it for an instance of the audio capture category and loads the
// instance's property bag, which names the source (RecordingSourceChoice.h); created
// directly, it records from the default recording device. It says that it is a
// source (IAMFilterMiscFlags). What it offers a host beyond that sits in files of its
// own: the input level (InputMixer, which its pin applies), the reservation of the
// device (DeviceReservation), the saved settings (SavedSettings) and the status
// (CaptureDeviceStatus), each working on its pin, and its settings page
// (CaptureSettingsPages, ISpecifyPropertyPages).
#pragma once

#include "CaptureDeviceStatus.h"
#include "CaptureSettingsPages.h"
#include "DeviceReservation.h"
#include "InputMixer.h"
#include "OsprelFilter.h"
#include "SavedSettings.h"

#include <ocidl.h>

class CCaptureDeviceStream;

class CCaptureDeviceFilter : public COsprelFilter,
                             public IPersistPropertyBag,
                             public IAMFilterMiscFlags,
                             public InputMixer,
                             public DeviceReservation,
                             public SavedSettings,
                             public CaptureDeviceStatus,
                             public CaptureSettingsPages {
public:
    CCaptureDeviceFilter(IUnknown* outer, HRESULT* status);

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    FORWARD_IUNKNOWN_TO_OWNER()

    // IPersist, of IBaseFilter, IPersistPropertyBag and IPersistStream alike.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    // IPersistPropertyBag. InitNew or Load once, before anything else: E_UNEXPECTED after
    // either has succeeded. Load takes the bag's source and switches capture on; a bag
    // without a usable source fails it (RecordingSourceChoice.h) and changes nothing.
    HRESULT STDMETHODCALLTYPE InitNew() override;
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
    // IPersistStream's, beside the bag's.
    using SavedSettings::Load;
    using SavedSettings::Save;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

private:
    CCaptureDeviceStream* CapturePin() override;

    bool initialised_ = false;
};
