// What the module needs to create the capture-device class and to register it as the
// system's audio capture devices: one instance of the audio capture category per
// source, each with its source in the instance's property bag. The fixed three
// (default recording device, test signal, WAV replay) are always registered; one more
// for each active system recording device that the device library lists then, chosen
// by its identifier. Without the library or a sound system only the fixed three are.
#pragma once

#include "CaptureDeviceSource.h"
#include "HalcyraControl.h"
#include "MediaGraphHost.h"
#include "ObjectCore.h"

#include <string>
#include <vector>

// The factory row: display name, class identifier (CLSID_HalcyraCaptureDevice, from
// HalcyraControl.h) and creation function; the row has no FilterSetup, since the class
// is registered only through its category instances.
extern const WCHAR CaptureDeviceDisplayName[];
CRefObject* CreateCaptureDevice(IUnknown* outer, HRESULT* status);

struct CaptureEndpointName {
    std::wstring Id;
    std::wstring Name;
};

// The device library's active recording devices, in its order; none without the
// library or a sound system.
std::vector<CaptureEndpointName> ListEndpoints();

struct CaptureDeviceInstance {
    std::wstring FriendlyName;  // "Varnock Halcyra (...)", distinct among the instances
    CaptureDeviceSource Source;
};

// The fixed instances, then one per endpoint, in order; a name already taken gets
// " #2", " #3" and so on inside its parentheses.
std::vector<CaptureDeviceInstance> CaptureDeviceInstances(const std::vector<CaptureEndpointName>& endpoints);

// Removes every instance of the class from the category, also those of an earlier
// registration, and touches no other class's instances; registering, then registers
// the instances of this moment. For the module's self-registration (IFilterMapper2 only).
HRESULT UpdateCaptureDeviceInstances(IFilterMapper2* mapper, BOOL registering);
