// The module's classes: the capture filter, the same filter as the system's audio
// capture devices, and the capture devices' settings page.
#include "FactoryTable.h"

#include "CaptureDeviceRegistration.h"
#include "CaptureSettingsPage.h"
#include "CaptureSettingsPages.h"
#include "OsprelFilterRegistration.h"
#include "SelfRegistration.h"

namespace {

// The capture-device class is registered through its category instances.
void InitCaptureDeviceClass(BOOL loading, const CLSID*) {
    RegisterFilterInstances = loading ? UpdateCaptureDeviceInstances : nullptr;
}

}  // namespace

extern const FactoryEntry FactoryTable[] = {
    {OsprelFilterDisplayName, &CLSID_OsprelFilter, CreateOsprelFilter, nullptr, &OsprelFilterSetup},
    {CaptureDeviceDisplayName, &CLSID_HalcyraCaptureDevice, CreateCaptureDevice, InitCaptureDeviceClass, nullptr},
    {CaptureSettingsDisplayName, &CLSID_HalcyraCaptureSettings, CreateCaptureSettingsPage, nullptr, nullptr},
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
