// The capture pin's recording device: attached once, read without a lock by the host's
// threads, the worker and the deactivating thread, and closed, then released, when the
// pin goes.
#pragma once

#include "RecordingDeviceHolder.h"

#include <atomic>

class AttachedDevice {
public:
    AttachedDevice() = default;
    ~AttachedDevice() { RecordingDeviceHolder last(device_.exchange(nullptr)); }
    AttachedDevice(const AttachedDevice&) = delete;
    AttachedDevice& operator=(const AttachedDevice&) = delete;

    IRecordingDevice* get() const { return device_.load(); }
    // Takes the device over unless one is attached already; a refused device is
    // closed and released.
    bool attach(RecordingDeviceHolder device) {
        IRecordingDevice* none = nullptr;
        if (!device_.compare_exchange_strong(none, device.get())) return false;
        device.release();
        return true;
    }

private:
    std::atomic<IRecordingDevice*> device_{nullptr};
};
