// ICaptureDeviceStatus of the capture-device filter and its pin: the source, the
// delivered peaks (LevelMeter) and the device library's counters of the pin's device.
// The counters map to the library's as: overruns OverrunFrames, dropped FramesFlushed
// (the frames that the pin flushes unread when a kept-open device starts again), lost
// LossFrames; all 0 before the device was first opened.
#pragma once

#include "HalcyraControl.h"
#include "LevelMeter.h"

class CCaptureDeviceStream;

class CaptureDeviceStatus : public ICaptureDeviceStatus {
public:
    explicit CaptureDeviceStatus(CCaptureDeviceStream& pin) : pin_(pin) {}

    HRESULT STDMETHODCALLTYPE GetSource(DWORD* openValue, BSTR* endpointId) override;
    // E_POINTER for a null count, or null peaks with a capacity.
    HRESULT STDMETHODCALLTYPE GetPeakLevels(ULONG capacity, float* peaks, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetCounters(ULONGLONG* overrunFrames, ULONGLONG* droppedFrames,
                                          ULONGLONG* lostFrames) override;

    LevelMeter Meter;

private:
    CCaptureDeviceStream& pin_;
};
