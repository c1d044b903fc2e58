#include "LoadedLibrary.h"

#include "ModuleLookup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HMODULE LoadBesideProgram() { return LoadLibraryW((ModuleFolder(nullptr) + L"VNIntrfc.dll").c_str()); }

}  // namespace

LoadedLibrary::LoadedLibrary()
    : module_(LoadBesideProgram()),
      create_(module_ == nullptr ? nullptr : ProcAddress<PFN_VNCREATEINSTANCE>(module_, "VNCreateInstance")) {}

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
