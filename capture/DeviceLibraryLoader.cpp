// The library's identifiers are defined in this file: its header's platform headers
// come first, so that initguid.h reaches the library's own DEFINE_GUIDs alone.
#include <windows.h>
#include <mmreg.h>
#include <unknwn.h>

#include <initguid.h>

#include "DeviceLibraryLoader.h"

#include <atomic>
#include <string>

namespace {

constexpr WCHAR kLibraryName[] = L"VNIntrfc.dll";
constexpr DWORD kLongestPath = 32768;

// The full path of the module that contains this function, or empty.
std::wstring ThisModulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ThisModulePath), &module)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= kLongestPath) return {};
        path.resize(path.size() * 2);
    }
}

HMODULE LoadLibraryBesideThisModule() {
    std::wstring path = ThisModulePath();
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return nullptr;
    path.replace(separator + 1, std::wstring::npos, kLibraryName);
    // The library's own dependencies are then looked for in its folder too.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

PFN_VNCREATEINSTANCE CreateInstanceEntry() {
    static std::atomic<PFN_VNCREATEINSTANCE> entry{nullptr};
    PFN_VNCREATEINSTANCE known = entry.load();
    if (known != nullptr) return known;

    HMODULE library = LoadLibraryBesideThisModule();
    if (library == nullptr) return nullptr;
    const FARPROC found = GetProcAddress(library, "VNCreateInstance");
    if (found == nullptr) {
        FreeLibrary(library);
        return nullptr;
    }
    // Through a plain function type: the entry's true type is only known here.
    const auto created = reinterpret_cast<PFN_VNCREATEINSTANCE>(reinterpret_cast<void (*)()>(found));
    // A thread that lost the race drops its extra count on the library.
    if (!entry.compare_exchange_strong(known, created)) FreeLibrary(library);
    return created;
}

}  // namespace

HRESULT CreateDeviceFromLibrary(IRecordingDevice** device) {
    *device = nullptr;
    const PFN_VNCREATEINSTANCE create = CreateInstanceEntry();
    if (create == nullptr) return E_FAIL;
    if (create(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, reinterpret_cast<void**>(device)) ==
        VNINTRFC_OK) {
        return S_OK;
    }
    if (*device != nullptr) (*device)->Release();
    *device = nullptr;
    return E_FAIL;
}

BOOL ReleaseRecordingDevice(IRecordingDevice* device) {
    if (device != nullptr) {
        device->Close();
        device->Release();
    }
    return TRUE;
}
