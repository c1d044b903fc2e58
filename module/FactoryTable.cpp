// The module's classes: the capture filter, and the same filter as the system's audio
// capture devices.
#include "FactoryTable.h"

#include "CaptureDeviceRegistration.h"
#include "OsprelFilterRegistration.h"

// The capture-device class is registered through its category instances.
extern const FactoryEntry FactoryTable[] = {
    {OsprelFilterDisplayName, &CLSID_OsprelFilter, CreateOsprelFilter, nullptr, &OsprelFilterSetup, nullptr},
    {CaptureDeviceDisplayName, &CLSID_HalcyraCaptureDevice, CreateCaptureDevice, nullptr, nullptr,
     &CaptureDeviceInstanceSetup},
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
