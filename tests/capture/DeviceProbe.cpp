// A module of its own holding the capture code, for the device-loading tests: it is
// loaded from a folder beside which the device library lies, a folder that is neither
// the program's nor the current one.
#include "OsprelFilterRegistration.h"
#include "VNIntrfc.h"

// AttachDevice with the test signal on a filter of this module.
extern "C" __declspec(dllexport) HRESULT ProbeAttachTestSignal() {
    HRESULT status = S_OK;
    CRefObject* object = CreateOsprelFilter(nullptr, &status);
    if (object == nullptr) return status;
    IUnknown* const filter = object->InnerUnknown();
    filter->AddRef();
    IDeviceAttach* attach = nullptr;
    HRESULT result = FAILED(status) ? status : filter->QueryInterface(IID_IDeviceAttach, reinterpret_cast<void**>(&attach));
    if (SUCCEEDED(result)) {
        result = attach->AttachDevice(VN_SOURCE_TEST_SIGNAL);
        attach->Release();
    }
    filter->Release();
    return result;
}
