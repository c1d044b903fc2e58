// What the module needs to create the capture-device class and to register it as the
// system's audio capture devices: one instance of the audio capture category per
// source, each with its source in the instance's property bag. The fixed four
// (default recording device, test signal, WAV replay, and what you hear: the default
// render device's loopback) are always registered; one more for each active system
// recording device and one for each active render device's loopback that the device
// library lists then, chosen by its identifier. Without the library or a sound system
// only the fixed four are.
// The module's self-registration writes them (CaptureDeviceInstanceSetup).
#pragma once

#include "CategoryInstanceSetup.h"
#include "DeviceLibraryClient.h"
#include "HalcyraControl.h"
#include "MediaGraphHost.h"
#include "ObjectCore.h"
#include "RecordingSourceChoice.h"

#include <string>
#include <vector>

// The factory row: display name, class identifier (CLSID_HalcyraCaptureDevice, from
// HalcyraControl.h), creation function and the instances; the row has no FilterSetup,
// since the class is registered only through its category instances.
extern const WCHAR CaptureDeviceDisplayName[];
CRefObject* CreateCaptureDevice(IUnknown* outer, HRESULT* status);
extern const CategoryInstanceSetup CaptureDeviceInstanceSetup;

struct CaptureDeviceInstance {
    std::wstring FriendlyName;  // "Varnock Halcyra (...)", distinct among the instances
    RecordingSourceChoice Source;
};

// The fixed instances, then one per recording endpoint, then one per render endpoint
// ("what you hear: <endpoint>"), in order; a name already taken gets " #2", " #3" and
// so on inside its parentheses.
std::vector<CaptureDeviceInstance> CaptureDeviceInstances(const std::vector<DeviceEndpointInfo>& endpoints,
                                                          const std::vector<DeviceEndpointInfo>& renderEndpoints = {});
