/*
 * Stores a capture source in a property bag, reads it back, and opens a device on it. A source is
 * either an endpoint identifier, kept as a string, or an open value, kept as an integer, and the
 * type of the stored value tells them apart. Within the structure an empty identifier means that
 * the open value counts, and both writing and opening go by that.
 */
#include "CaptureDeviceSource.h"

#include "AllocationGuard.h"
#include "ComPtr.h"
#include "Results.h"
#include "Variant.h"

// Registered instances hold their source under this name; with another name here, bags written
// earlier could no longer be read.
const WCHAR CaptureDeviceSourceProperty[] = L"Source";

namespace {

bool IsInteger(VARTYPE type) {
    return type == VT_I4 || type == VT_UI4 || type == VT_I2 || type == VT_UI2 || type == VT_INT || type == VT_UINT;
}

}  // namespace

bool IsKnownOpenValue(DWORD openValue) {
    // One of the three fixed sources, or a device chosen by its number, from 0 to the last that
    // the library numbers.
    return openValue == VN_SOURCE_DEFAULT_DEVICE || openValue == VN_SOURCE_TEST_SIGNAL || openValue == VN_SOURCE_WAV_FILE ||
           (openValue >= VN_SOURCE_DEVICE(0) && openValue <= VN_SOURCE_DEVICE_LAST);
}

HRESULT ReadSourceFromBag(IPropertyBag* bag, IErrorLog* log, CaptureDeviceSource* source) {
    RETURN_HR_IF(E_POINTER, bag == nullptr || source == nullptr);
    UniqueVariant value;
    // Asked for no type, so that the value comes as it was stored.
    RETURN_HR_IF(E_INVALIDARG, FAILED(bag->Read(CaptureDeviceSourceProperty, value.put(), log)));
    CaptureDeviceSource read;
    if ((*value).vt == VT_BSTR) {
        // An empty string is refused, because an empty identifier would later be taken as a choice
        // by open value.
        RETURN_HR_IF(E_INVALIDARG, (*value).bstrVal == nullptr || SysStringLen((*value).bstrVal) == 0);
        RETURN_IF_FAILED(GuardAllocation([&] {
            read.EndpointId.assign((*value).bstrVal, SysStringLen((*value).bstrVal));
            return S_OK;
        }));
    } else {
        RETURN_HR_IF(DISP_E_TYPEMISMATCH, !IsInteger((*value).vt));
        UniqueVariant number;
        // Brings the accepted integer types to one DWORD, so that a single check covers them.
        RETURN_IF_FAILED(VariantChangeType(number.get(), value.get(), 0, VT_UI4));
        RETURN_HR_IF(E_INVALIDARG, !IsKnownOpenValue((*number).ulVal));
        read.OpenValue = (*number).ulVal;
    }
    *source = std::move(read);
    // The caller's source is replaced only on success; each earlier return leaves it as it was.
    return S_OK;
}

HRESULT WriteSourceToBag(IPropertyBag* bag, const CaptureDeviceSource& source) {
    RETURN_HR_IF_NULL(E_POINTER, bag);
    UniqueVariant value;
    if (source.EndpointId.empty()) {
        value.get()->vt = VT_I4;
        value.get()->lVal = static_cast<LONG>(source.OpenValue);
    } else {
        value.get()->bstrVal = SysAllocStringLen(source.EndpointId.data(), static_cast<UINT>(source.EndpointId.size()));
        RETURN_HR_IF_NULL(E_OUTOFMEMORY, (*value).bstrVal);
        // Set after the allocation, so the variant does not claim a string that it has not got.
        value.get()->vt = VT_BSTR;
    }
    return bag->Write(CaptureDeviceSourceProperty, value.get());
}

HRESULT OpenSource(IRecordingDevice* device, const CaptureDeviceSource& source, const WAVEFORMATEX& format,
                   UINT32 periodMs) {
    ComPtr<IRecordingDeviceSetup> setup;
    RETURN_IF_FAILED(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void()));
    // The format and the period are settled before either way of opening.
    RETURN_IF_FAILED(setup->SetFormat(&format));
    RETURN_IF_FAILED(setup->SetPeriod(periodMs));
    if (source.EndpointId.empty()) return device->Open(0, 0, source.OpenValue);
    return setup->OpenEndpoint(source.EndpointId.c_str());
}
