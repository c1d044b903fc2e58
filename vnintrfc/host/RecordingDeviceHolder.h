// A host's reference to a recording device that may be open.
#pragma once

#include "Handles.h"
#include "VNIntrfc.h"

// The device is closed just before its last reference goes.
struct RecordingDeviceTraits {
    using Type = IRecordingDevice*;
    static Type Empty() { return nullptr; }
    static void Close(Type device) {
        device->Close();
        device->Release();
    }
};
using RecordingDeviceHolder = UniqueResource<RecordingDeviceTraits>;
