#include "DeviceLibrary.h"

#include "ErrorText.h"
#include "Results.h"

namespace {

const wchar_t LibraryFile[] = L"VNIntrfc.dll";

}  // namespace

DeviceLibrary::DeviceLibrary() : module_(LoadLibraryW(LibraryFile)) {}

DeviceLibrary::~DeviceLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
}

HRESULT DeviceLibrary::ListSources(std::vector<DeviceSourceInfo>* sources) {
    RETURN_HR_IF_NULL(E_POINTER, sources);
    sources->clear();
    return Unavailable();
}

HRESULT DeviceLibrary::ReadFormat(PcmFormat* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    return Unavailable();
}

HRESULT DeviceLibrary::WriteFormat(const PcmFormat&) { return Unavailable(); }

HRESULT DeviceLibrary::ReadOverrunCount(ULONGLONG* overruns) {
    RETURN_HR_IF_NULL(E_POINTER, overruns);
    *overruns = 0;
    return Unavailable();
}

std::wstring DeviceLibrary::Explain(HRESULT failure) const {
    if (failure == HResultFromWin32(ERROR_MOD_NOT_FOUND)) {
        return L"the device library VNIntrfc.dll is not installed beside the tool or on the search path";
    }
    if (failure == E_NOTIMPL) return L"this build of halcyra-capture cannot ask VNIntrfc.dll for it yet";
    return L"VNIntrfc.dll failed: " + ErrorText(failure);
}

HRESULT DeviceLibrary::Unavailable() const {
    return Present() ? E_NOTIMPL : HResultFromWin32(ERROR_MOD_NOT_FOUND);
}
