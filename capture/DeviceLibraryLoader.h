// The capture pin's way to the recording device library. VNIntrfc.dll is looked for
// beside the module that holds this code, wherever that module was loaded from, and
// only when a device is first wanted: a missing library fails the attachment, never
// the module's own load. Once found it stays loaded for the life of the process.
#pragma once

#include "Handles.h"
#include "VNIntrfc.h"

// Creates an unopened recording device with one reference for the caller. E_FAIL when
// the library is missing or creates no device; *device is then null.
HRESULT CreateDeviceFromLibrary(IRecordingDevice** device);
// Closes and releases a device (or nothing, given null); the caller clears its pointer.
BOOL ReleaseRecordingDevice(IRecordingDevice* device);

// A device is closed just before its last reference goes.
struct RecordingDeviceTraits {
    using Type = IRecordingDevice*;
    static Type Empty() { return nullptr; }
    static void Close(Type device) { ReleaseRecordingDevice(device); }
};
using RecordingDeviceHolder = UniqueResource<RecordingDeviceTraits>;
