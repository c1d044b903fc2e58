// ICaptureDeviceStatus of the capture-device filter and its pin, one object of this
// class each, so that each answers for its own object: the pin's source, delivered
// peaks (its LevelMeter) and the device library's counters of the pin's device.
// The counters map to the library's as: overruns OverrunFrames, dropped FramesFlushed
// (the frames that the pin flushes unread when a kept-open device starts again), lost
// LossFrames; all 0 before the device was first opened. GetSource gives the open value
// 0 with the identifier of a system device chosen by identifier.
#pragma once

#include "HalcyraControl.h"

class CCaptureDeviceStream;

class CaptureDeviceStatus : public ICaptureDeviceStatus {
public:
    HRESULT STDMETHODCALLTYPE GetSource(DWORD* openValue, BSTR* endpointId) override;
    // E_POINTER for a null count, or null peaks with a capacity.
    HRESULT STDMETHODCALLTYPE GetPeakLevels(ULONG capacity, float* peaks, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetCounters(ULONGLONG* overrunFrames, ULONGLONG* droppedFrames,
                                          ULONGLONG* lostFrames) override;

protected:
    // The filter's pin, there whenever the filter is handed out; the pin itself for
    // the pin's own status.
    virtual CCaptureDeviceStream* CapturePin() = 0;

};
