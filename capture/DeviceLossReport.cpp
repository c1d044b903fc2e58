#include "DeviceLossReport.h"

#include "ComPtr.h"

namespace {

constexpr LONG_PTR kDeviceGone = 0;
constexpr LONG_PTR kDeviceBack = 1;

// A loss that the log no longer keeps is long over.
bool StillAway(IRecordingStatistics* statistics, UINT32 index) {
    VNDEVICELOSS loss = {};
    loss.Size = sizeof loss;
    return statistics->GetLoss(index, &loss) == S_OK && loss.Ongoing != 0;
}

void Post(CFilterCore* filter, LONG_PTR state) {
    // The graph hands the pointer on without a reference of its own; the filter outlives
    // its worker.
    ComPtr<IUnknown> identity;
    if (FAILED(static_cast<IBaseFilter*>(filter)->QueryInterface(IID_IUnknown, identity.put_void()))) return;
    filter->PostGraphEvent(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(identity.get()), state);
}

}  // namespace

void DeviceLossReport::Restart() {
    begun_ = 0;
    away_ = false;
}

void DeviceLossReport::Look(IRecordingDevice* device, CFilterCore* filter) {
    ComPtr<IRecordingStatistics> statistics;
    if (FAILED(device->QueryInterface(IID_IRecordingStatistics, statistics.put_void()))) return;
    if (away_ && !StillAway(statistics.get(), begun_ - 1)) {
        Post(filter, kDeviceBack);
        away_ = false;
    }
    VNDEVICELOSS loss = {};
    loss.Size = sizeof loss;
    for (HRESULT found; (found = statistics->GetLoss(begun_, &loss)) == S_OK || found == VN_E_LOSS_NOT_KEPT;) {
        ++begun_;
        Post(filter, kDeviceGone);
        away_ = found == S_OK && loss.Ongoing != 0;
        if (!away_) Post(filter, kDeviceBack);
    }
}
