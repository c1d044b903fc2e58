// The capture-device instances of the module, as any DirectShow program finds them:
// the system device enumerator's audio capture category, the instances whose class is
// "Varnock Halcyra Capture Device", and the source in each one's property bag.
#pragma once

#include "RecordingSourceChoice.h"

#include <string>
#include <vector>

struct RegisteredCaptureDevice {
    std::wstring FriendlyName;
    RecordingSourceChoice Source;
    bool SourceReadable = false;
};

// In the enumerator's order; none when the class has no instance (or no enumerator).
std::vector<RegisteredCaptureDevice> ListRegisteredCaptureDevices();
// Lines for --list: the filter's registration when its module is missing, each
// instance with its source (marked when the module they need is missing), or how to
// register them.
std::wstring DescribeRegisteredCaptureDevices();
