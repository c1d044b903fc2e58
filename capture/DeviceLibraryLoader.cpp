// The library's identifiers are defined in this file: its header's platform headers
// come first, so that initguid.h reaches the library's own DEFINE_GUIDs alone.
#include <windows.h>
#include <mmreg.h>
#include <objbase.h>
#include <unknwn.h>

#include <initguid.h>

#include "DeviceLibraryLoader.h"

#include "ComPtr.h"
#include "ModuleLookup.h"

#include <atomic>
#include <string>

namespace {

constexpr WCHAR kLibraryName[] = L"VNIntrfc.dll";

UniqueModule LoadLibraryBesideThisModule() {
    const std::wstring folder = ThisModuleFolder();
    if (folder.empty()) return UniqueModule();
    // The library's own dependencies are then looked for in its folder too.
    return UniqueModule(LoadLibraryExW((folder + kLibraryName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

PFN_VNCREATEINSTANCE CreateInstanceEntry() {
    static std::atomic<PFN_VNCREATEINSTANCE> entry{nullptr};
    PFN_VNCREATEINSTANCE known = entry.load();
    if (known != nullptr) return known;

    UniqueModule library = LoadLibraryBesideThisModule();
    if (!library) return nullptr;
    const auto created = ProcAddress<PFN_VNCREATEINSTANCE>(library.get(), "VNCreateInstance");
    if (created == nullptr) return nullptr;
    // A thread that lost the race drops its extra count on the library with the holder.
    if (entry.compare_exchange_strong(known, created)) library.release();
    return created;
}

}  // namespace

HRESULT CreateDeviceFromLibrary(IRecordingDevice** device) {
    *device = nullptr;
    const PFN_VNCREATEINSTANCE create = CreateInstanceEntry();
    if (create == nullptr) return E_FAIL;
    // What a failed creation leaves is released, not closed: it was never opened.
    ComPtr<IRecordingDevice> created;
    if (create(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, created.put_void()) != VNINTRFC_OK) {
        return E_FAIL;
    }
    *device = created.detach();
    return S_OK;
}

BOOL ReleaseRecordingDevice(IRecordingDevice* device) {
    if (device != nullptr) {
        device->Close();
        device->Release();
    }
    return TRUE;
}
