#include "RecordingSourceChoice.h"

#include "AllocationGuard.h"
#include "ComPtr.h"
#include "Results.h"
#include "Variant.h"

const WCHAR SourceChoiceProperty[] = L"Source";

namespace {

bool IsInteger(VARTYPE type) {
    return type == VT_I4 || type == VT_UI4 || type == VT_I2 || type == VT_UI2 || type == VT_INT || type == VT_UINT;
}

}  // namespace

HRESULT ReadSourceFromBag(IPropertyBag* bag, IErrorLog* log, RecordingSourceChoice* source) {
    RETURN_HR_IF(E_POINTER, bag == nullptr || source == nullptr);
    UniqueVariant value;
    // Asked for no type, so that the value comes as it was stored.
    RETURN_HR_IF(E_INVALIDARG, FAILED(bag->Read(SourceChoiceProperty, value.put(), log)));
    RecordingSourceChoice read;
    if ((*value).vt == VT_BSTR) {
        RETURN_HR_IF(E_INVALIDARG, (*value).bstrVal == nullptr || SysStringLen((*value).bstrVal) == 0);
        RETURN_IF_FAILED(GuardAllocation([&] {
            read.EndpointId.assign((*value).bstrVal, SysStringLen((*value).bstrVal));
            return S_OK;
        }));
    } else {
        RETURN_HR_IF(DISP_E_TYPEMISMATCH, !IsInteger((*value).vt));
        UniqueVariant number;
        RETURN_IF_FAILED(VariantChangeType(number.get(), value.get(), 0, VT_UI4));
        RETURN_HR_IF(E_INVALIDARG, !VNIsKnownOpenValue((*number).ulVal));
        read.OpenValue = (*number).ulVal;
    }
    *source = std::move(read);
    return S_OK;
}

HRESULT WriteSourceToBag(IPropertyBag* bag, const RecordingSourceChoice& source) {
    RETURN_HR_IF_NULL(E_POINTER, bag);
    UniqueVariant value;
    if (source.EndpointId.empty()) {
        value.get()->vt = VT_I4;
        value.get()->lVal = static_cast<LONG>(source.OpenValue);
    } else {
        value.get()->bstrVal = SysAllocStringLen(source.EndpointId.data(), static_cast<UINT>(source.EndpointId.size()));
        RETURN_HR_IF_NULL(E_OUTOFMEMORY, (*value).bstrVal);
        value.get()->vt = VT_BSTR;
    }
    return bag->Write(SourceChoiceProperty, value.get());
}

HRESULT OpenChosenSource(IRecordingDevice* device, const RecordingSourceChoice& source, const WAVEFORMATEX& format,
                         UINT32 periodMs) {
    ComPtr<IRecordingDeviceSetup> setup;
    RETURN_IF_FAILED(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void()));
    RETURN_IF_FAILED(setup->SetFormat(&format));
    RETURN_IF_FAILED(setup->SetPeriod(periodMs));
    if (source.EndpointId.empty()) return device->Open(0, 0, source.OpenValue);
    return setup->OpenEndpoint(source.EndpointId.c_str());
}
