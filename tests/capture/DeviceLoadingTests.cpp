// This program lies in a folder without the device library, and runs in one that has
// it; a module of its own, loaded from a third folder, has it beside itself.
#include "HalcyraStream.h"
#include "ModuleLookup.h"
#include "OsprelFilter.h"
#include "OsprelFilterRegistration.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeviceLibraryLoading, AMissingLibraryFailsTheAttachmentOnly) {
    const LONG objectsBefore = ActiveObjectCount;
    HRESULT status = S_OK;
    CRefObject* object = CreateOsprelFilter(nullptr, &status);
    ASSERT_EQ(status, S_OK);
    auto* filter = static_cast<IBaseFilter*>(static_cast<COsprelFilter*>(object));
    // Creation leaves the count at 0, so this is the one reference and the Release below destroys
    // the filter.
    filter->AddRef();
    auto* pin = static_cast<CHalcyraStream*>(static_cast<COsprelFilter*>(object)->StreamPins[0]);

    // E_FAIL tells a library that did not load from a device that did not open, which gives
    // VFW_E_NO_CAPTURE_HARDWARE.
    EXPECT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), E_FAIL);
    EXPECT_EQ(pin->Device.get(), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"VNIntrfc.dll"), nullptr);
    // The filter stays usable: the switch and the format need no device.
    EXPECT_EQ(pin->EnableCapture(1), S_OK);
    AM_MEDIA_TYPE* format = nullptr;
    EXPECT_EQ(pin->GetFormat(&format), S_OK);
    DestroyMediaType(format);

    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
}

TEST(DeviceLibraryLoading, IsFoundBesideTheModuleThatHoldsTheCaptureCode) {
    // The folder name comes with its trailing backslash, so the parts are simply joined.
    const std::wstring probeFolder = ModuleFolder(nullptr) + L"probe\\";
    HMODULE probe = LoadLibraryW((probeFolder + L"capture_device_probe.dll").c_str());
    ASSERT_NE(probe, nullptr);
    using Probe = HRESULT (*)();
    const auto attach = ProcAddress<Probe>(probe, "ProbeAttachTestSignal");
    ASSERT_NE(attach, nullptr);

    EXPECT_EQ(attach(), S_OK);
    HMODULE library = GetModuleHandleW(L"VNIntrfc.dll");
    ASSERT_NE(library, nullptr);
    // Compared without regard to case, as Windows paths are; a copy loaded from elsewhere would
    // fail here.
    EXPECT_EQ(CompareStringOrdinal(ModuleFolder(library).c_str(), -1, probeFolder.c_str(), -1, TRUE), CSTR_EQUAL);
    FreeLibrary(probe);
}

}  // namespace
