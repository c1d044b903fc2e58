// The module's classes: the capture filter, the same filter as the system's audio
// capture devices, and the capture devices' settings page.
#include "FactoryTable.h"

#include "CaptureDeviceRegistration.h"
#include "CaptureSettingsPage.h"
#include "CaptureSettingsPages.h"
#include "DeviceLibraryClient.h"
#include "OsprelFilterRegistration.h"

// The capture-device class is registered through its category instances.
extern const FactoryEntry FactoryTable[] = {
    {OsprelFilterDisplayName, &CLSID_OsprelFilter, CreateOsprelFilter, nullptr, &OsprelFilterSetup, nullptr},
    {CaptureDeviceDisplayName, &CLSID_HalcyraCaptureDevice, CreateCaptureDevice, nullptr, nullptr,
     &CaptureDeviceInstanceSetup},
    {CaptureSettingsDisplayName, &CLSID_HalcyraCaptureSettings, CreateCaptureSettingsPage, nullptr, nullptr, nullptr},
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
// The device library that the pins and the registration loaded goes with the module.
extern void (*const ReleaseWhenIdle)() = ReleaseDeviceLibraryBesideThisModule;
