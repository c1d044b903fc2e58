#include "LoadedLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HMODULE LoadBesideProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return LoadLibraryW((folder + L"VNIntrfc.dll").c_str());
}

}  // namespace

LoadedLibrary::LoadedLibrary()
    : module_(LoadBesideProgram()),
      create_(module_ == nullptr ? nullptr
                                 : reinterpret_cast<PFN_VNCREATEINSTANCE>(
                                       reinterpret_cast<void*>(GetProcAddress(module_, "VNCreateInstance")))) {}

LoadedLibrary::~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
}

ComPtr<IRecordingDevice> NewLibraryDevice(const LoadedLibrary& library) {
    ComPtr<IRecordingDevice> device;
    EXPECT_NE(library.Create(), nullptr) << "VNIntrfc.dll did not load";
    if (library.Create() != nullptr) {
        EXPECT_EQ(library.Create()(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, device.put_void()),
                  VNINTRFC_OK);
    }
    return device;
}
