/*
 * Answers a host's questions about a running or idle capture pin: its source, its peak levels and
 * its frame counters. Each method fetches the pin through CapturePin and reads from the part that
 * owns the answer, namely the pin's source, its meter or its attached device. Nothing is stored
 * here.
 */
#include "CaptureDeviceStatus.h"

#include "CaptureDeviceStream.h"
#include "ComPtr.h"
#include "Results.h"

HRESULT STDMETHODCALLTYPE CaptureDeviceStatus::GetSource(DWORD* openValue, BSTR* endpointId) {
    RETURN_HR_IF(E_POINTER, openValue == nullptr || endpointId == nullptr);
    RecordingSourceChoice source;
    RETURN_IF_FAILED(CapturePin()->CurrentSource(&source));
    BSTR id = nullptr;
    // The identifier stays null for a source chosen by open value, which is how the caller tells
    // the two apart.
    if (!source.EndpointId.empty()) {
        id = SysAllocStringLen(source.EndpointId.data(), static_cast<UINT>(source.EndpointId.size()));
        RETURN_HR_IF_NULL(E_OUTOFMEMORY, id);
    }
    *openValue = source.EndpointId.empty() ? source.OpenValue : 0;
    *endpointId = id;
    // Both results are written after the last step that can fail. The caller owns the string.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureDeviceStatus::GetPeakLevels(ULONG capacity, float* peaks, ULONG* count) {
    RETURN_HR_IF(E_POINTER, count == nullptr || (peaks == nullptr && capacity != 0));
    CapturePin()->Meter.Take(capacity, peaks, count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureDeviceStatus::GetCounters(ULONGLONG* overrunFrames, ULONGLONG* droppedFrames,
                                                           ULONGLONG* lostFrames) {
    RETURN_HR_IF(E_POINTER, overrunFrames == nullptr || droppedFrames == nullptr || lostFrames == nullptr);
    // Starts at zero, and these zeros are what the caller gets when there is no device yet or it
    // offers no statistics. A failure to read statistics that are offered is returned.
    VNRECORDINGSTATISTICSEX statistics = {};
    statistics.Size = sizeof statistics;
    ComPtr<IRecordingStatistics> counters;
    IRecordingDevice* device = CapturePin()->Device.get();
    if (device != nullptr && SUCCEEDED(device->QueryInterface(IID_IRecordingStatistics, counters.put_void()))) {
        RETURN_IF_FAILED(counters->GetStatisticsEx(&statistics));
    }
    *overrunFrames = statistics.Counters.OverrunFrames;
    *droppedFrames = statistics.Counters.FramesFlushed;
    *lostFrames = statistics.LossFrames;
    return S_OK;
}
