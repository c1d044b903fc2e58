/*
 * Fills a device holder through the library's create entry; a missing entry marks the test failed
 * but does not end it, so the caller must check for an empty holder.
 */
#include "LoadedLibrary.h"

#include "ModuleLookup.h"

#include <gtest/gtest.h>

LoadedLibrary::LoadedLibrary() { Load(ModuleFolder(nullptr)); }

ComPtr<IRecordingDevice> NewLibraryDevice(const LoadedLibrary& library) {
    ComPtr<IRecordingDevice> device;
    EXPECT_NE(library.Create(), nullptr) << "VNIntrfc.dll did not load";
    if (library.Create() != nullptr) {
        EXPECT_EQ(library.Create()(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, device.put_void()),
                  VNINTRFC_OK);
    }
    return device;
}
