/*
 * Flat entry points of the library: one creates a device around a new performance clock, the
 * others copy out the process-wide totals, keeping no state of their own here.
 */
#include "AllocationGuard.h"
#include "CounterTotals.h"
#include "RecordingDevice.h"

VNINTRFCRESULT WINAPI VNCreateInstance(REFCLSID clsid, IUnknown* outer, UINT32 value, REFIID iid, void** out) {
    // The clock is made before the device is asked for: a failure to make it leaves *out null too.
    if (out != nullptr) *out = nullptr;
    // The clock is allocated inside the guard, so running out of memory there also comes back as
    // VNINTRFC_E_OUTOFMEMORY.
    return GuardAllocation(
        [&] { return CreateDeviceWithClock(clsid, outer, value, iid, out, std::make_shared<PerformanceClock>()); },
        VNINTRFC_E_OUTOFMEMORY);
}

HRESULT WINAPI VNGetProcessStatistics(VNRECORDINGSTATISTICS* statistics) {
    if (statistics == nullptr) return E_POINTER;
    ProcessTotals().CopyTo(statistics);
    return S_OK;
}

HRESULT WINAPI VNGetProcessStatisticsEx(VNRECORDINGSTATISTICSEX* statistics) {
    if (statistics == nullptr) return E_POINTER;
    VNRECORDINGSTATISTICS counters{};
    ProcessTotals().CopyTo(&counters);
    return ExtendStatistics(counters, ProcessTotals(), statistics);
}

HRESULT WINAPI VNGetProcessLoss(UINT32 index, VNDEVICELOSS* loss) { return ProcessTotals().Losses.Get(index, loss); }
