/*
 * Ties the capture pin to the interfaces that a host uses on the filter, and settles once which
 * source the pin records from. The constructor hands the base a creator for the pin and then gives
 * the pin the filter as its mixer. Load reads a source from the host's bag and passes it to the
 * pin, and Save asks the pin for its source again, so the filter keeps no copy of its own. The
 * state lock guards the flag that lets InitNew or Load succeed once.
 */
#include "CaptureDeviceFilter.h"

#include "CaptureDeviceStream.h"
#include "HalcyraControl.h"
#include "Results.h"

#include <new>

namespace {

CHalcyraStream* CreateCaptureDeviceStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name) {
    return new (std::nothrow) CCaptureDeviceStream(status, filter, name);
}

}  // namespace

CCaptureDeviceFilter::CCaptureDeviceFilter(IUnknown* outer, HRESULT* status)
    : COsprelFilter(outer, status, CLSID_HalcyraCaptureDevice, CreateCaptureDeviceStream) {
    // The pin may be missing if the base could not build it. With it, the pin's SendSample reaches
    // the input level through this pointer.
    if (CCaptureDeviceStream* pin = CapturePin()) pin->Mixer = this;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceFilter::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_ISpecifyPropertyPages) return HandOutInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    if (iid == IID_IPersistPropertyBag) return HandOutInterface(static_cast<IPersistPropertyBag*>(this), out);
    if (iid == IID_IAMFilterMiscFlags) return HandOutInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    if (iid == IID_IAMAudioInputMixer) return HandOutInterface(static_cast<IAMAudioInputMixer*>(this), out);
    if (iid == IID_IAMResourceControl) return HandOutInterface(static_cast<IAMResourceControl*>(this), out);
    if (iid == IID_IPersistStream) return HandOutInterface(static_cast<IPersistStream*>(this), out);
    if (iid == IID_ICaptureDeviceStatus) return HandOutInterface(static_cast<ICaptureDeviceStatus*>(this), out);
    return COsprelFilter::InnerQueryInterface(iid, out);
}

CCaptureDeviceStream* CCaptureDeviceFilter::CapturePin() {
    // The one pin, built by this filter's pin creator.
    return static_cast<CCaptureDeviceStream*>(PinAt(0));
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceFilter::GetClassID(CLSID* classId) { return COsprelFilter::GetClassID(classId); }

HRESULT STDMETHODCALLTYPE CCaptureDeviceFilter::InitNew() {
    SectionLock lock(StateLock);
    // A filter without a pin refuses too, so later calls may count on a pin once this has
    // succeeded.
    RETURN_HR_IF(E_UNEXPECTED, initialised_ || CapturePin() == nullptr);
    initialised_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceFilter::Load(IPropertyBag* bag, IErrorLog* log) {
    RETURN_HR_IF_NULL(E_POINTER, bag);
    // The host's bag is read before any lock of the filter is taken.
    RecordingSourceChoice source;
    // The result is held back until the state is checked: a filter that is already initialised
    // answers E_UNEXPECTED even when the bag is bad as well.
    const HRESULT read = ReadSourceFromBag(bag, log, &source);
    SectionLock lock(StateLock);
    RETURN_HR_IF(E_UNEXPECTED, initialised_ || CapturePin() == nullptr);
    RETURN_IF_FAILED(read);
    RETURN_IF_FAILED(CapturePin()->ChooseSource(source));
    // Set last, so a Load that failed can be tried again.
    initialised_ = true;
    return S_OK;
}

// Both flags are ignored, since the source is a single value and is written whole.
HRESULT STDMETHODCALLTYPE CCaptureDeviceFilter::Save(IPropertyBag* bag, BOOL, BOOL) {
    RETURN_HR_IF_NULL(E_POINTER, bag);
    CCaptureDeviceStream* pin = CapturePin();
    RETURN_HR_IF_NULL(E_UNEXPECTED, pin);
    RecordingSourceChoice source;
    RETURN_IF_FAILED(pin->CurrentSource(&source));
    return WriteSourceToBag(bag, source);
}

ULONG STDMETHODCALLTYPE CCaptureDeviceFilter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }
