// The module's classes: the capture filter, and the same filter as the system's audio
// capture devices.
#include "FactoryTable.h"

#include "CaptureDeviceRegistration.h"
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
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
