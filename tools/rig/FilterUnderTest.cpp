#include "FilterUnderTest.h"

#include "HalcyraStream.h"
#include "ModuleEntry.h"
#include "OsprelFilter.h"
#include "Results.h"

HRESULT FilterUnderTest::Create(FilterOrigin origin, ComPtr<IBaseFilter>* filter, REFCLSID classId) {
    if (classId != CLSID_OsprelFilter) {
        RETURN_IF_FAILED(CreateLinked(classId, filter));
        description_ = "the capture-device class, linked into the benchmark";
        return S_OK;
    }
    if (origin == FilterOrigin::Module) {
        std::wstring from;
        if (SUCCEEDED(loader_.Create(filter, &from))) {
            description_ = "halcyra.ax, " + Utf8(from);
            return S_OK;
        }
        RETURN_IF_FAILED(CreateLinked(classId, filter));
        description_ = "linked into the benchmark (" + Utf8(from) + ")";
        return S_OK;
    }
    RETURN_IF_FAILED(CreateLinked(classId, filter));
    description_ = "linked into the benchmark";
    return S_OK;
}

HRESULT FilterUnderTest::CreateLinked(REFCLSID classId, ComPtr<IBaseFilter>* filter) {
    ComPtr<IClassFactory> factory;
    RETURN_IF_FAILED(DllGetClassObject(classId, IID_IClassFactory, factory.put_void()));
    RETURN_IF_FAILED(factory->CreateInstance(nullptr, IID_IBaseFilter, filter->put_void()));
    // Both linked classes are a COsprelFilter behind their IBaseFilter, with a capture pin.
    auto* linked = static_cast<COsprelFilter*>(filter->get());
    pin_ = static_cast<CHalcyraStream*>(linked->PinAt(0));
    return pin_ != nullptr ? S_OK : E_UNEXPECTED;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string converted(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &converted[0], bytes, nullptr,
                        nullptr);
    return converted;
}
