#include "DeliveryCounter.h"

#include "Event.h"
#include "Timing.h"

DeliveryCounter::DeliveryCounter() : arrived_(NewEvent(EventReset::Automatic)) {}

HRESULT DeliveryCounter::OnSample(IMediaSample* sample) {
    const long length = sample->GetActualDataLength();
    bytes_ += static_cast<ULONGLONG>(length > 0 ? length : 0);
    ++samples_;
    if (armed_.load(std::memory_order_relaxed) && armed_.exchange(false)) {
        armedArrival_ = PerformanceTimeNow();
        SetEvent(arrived_.get());
    }
    return S_OK;
}

DeliveryTotals DeliveryCounter::Read() const {
    DeliveryTotals totals;
    totals.Samples = samples_;
    totals.Bytes = bytes_;
    totals.Time = PerformanceTimeNow();
    return totals;
}

void DeliveryCounter::ArmNextSample() {
    ResetEvent(arrived_.get());
    armed_ = true;
}

bool DeliveryCounter::WaitForArmedSample(DWORD timeoutMs, INT64* arrivedAt) {
    if (WaitForSingleObject(arrived_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    *arrivedAt = armedArrival_;
    return true;
}
