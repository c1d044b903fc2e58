#include "OsprelFilter.h"

#include "DebugTrace.h"
#include "HalcyraStream.h"

#include <new>

namespace {

constexpr WCHAR kPinName[] = L"Varnock Halcyra Stream";

bool IsPinControlInterface(REFIID iid) {
    return iid == IID_ICaptureEnable || iid == IID_IDeviceAttach || iid == IID_IAMStreamConfig ||
           iid == IID_ISilenceControl;
}

CHalcyraStream* CreateHalcyraStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name) {
    return new (std::nothrow) CHalcyraStream(status, filter, name);
}

}  // namespace

COsprelFilter::COsprelFilter(IUnknown* outer, HRESULT* status)
    : COsprelFilter(outer, status, CLSID_OsprelFilter, CreateHalcyraStream) {}

COsprelFilter::COsprelFilter(IUnknown* outer, HRESULT* status, REFCLSID classId, PinCreator createPin)
    : CSourceFilterCore(outer, classId) {
    *status = ReservePinArray(1);
    if (FAILED(*status)) return;
    // The pin joins StreamPins while it is built, replacing the reserved array.
    CHalcyraStream* pin = createPin(status, this, kPinName);
    if (pin == nullptr) {
        *status = E_OUTOFMEMORY;
        return;
    }
    // A pin that could not join would be owned by nobody.
    if (StreamPinCount == 0) delete pin;
}

COsprelFilter::~COsprelFilter() { DebugTrace("\n \tdestruct COsprelFilter"); }

HRESULT STDMETHODCALLTYPE COsprelFilter::InnerQueryInterface(REFIID iid, void** out) {
    if (IsPinControlInterface(iid)) {
        // A filter whose pin could not be built offers none of them.
        if (CPinCore* pin = PinAt(0)) return pin->InnerQueryInterface(iid, out);
    }
    return CSourceFilterCore::InnerQueryInterface(iid, out);
}
