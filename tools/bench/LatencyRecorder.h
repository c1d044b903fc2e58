// A sample observer for the latency figure. For every sample that reaches the sink it
// records when it arrived, which frames of the counter signal it holds (frame i holds
// i, so frames the device dropped before the stream started cannot shift the count),
// and the device's position at that moment: frames captured, and the capture time of
// the newest of them. A period's latency is the arrival of the sample that holds the
// period's last frame minus the period's capture time, which follows from the position
// because the paced signal stamps period k with the moment its last frame is due.
#pragma once

#include "CaptureSinkPin.h"
#include "Handles.h"
#include "VNIntrfc.h"

#include <atomic>
#include <vector>

class LatencyRecorder : public SampleObserver {
public:
    // Records up to capacity samples, then only counts.
    LatencyRecorder(DWORD frameBytes, DWORD sampleRate, size_t capacity);

    // The device whose position is read; set before the stream starts. Held without a
    // reference: the pin holds one for as long as it streams.
    void Watch(IRecordingDevice* device) { device_ = device; }

    HRESULT OnSample(IMediaSample* sample) override;

    // A hang guard only.
    bool WaitUntilFull(DWORD timeoutMs);
    // Milliseconds, one per period whose capture time is not before the first arrival:
    // the periods that were captured before the stream started carry their wait.
    std::vector<double> PeriodLatencies(UINT32 periodFrames) const;

private:
    struct Arrival {
        INT64 Time;
        UINT64 FirstFrame;
        UINT64 EndFrame;  // one past the sample's last frame
        UINT64 FramesCaptured;
        INT64 CaptureTime;
    };

    UINT64 FrameNumberAt(const BYTE* frame) const;

    DWORD frameBytes_;
    DWORD sampleRate_;
    IRecordingDevice* device_ = nullptr;
    std::vector<Arrival> arrivals_;
    std::atomic<size_t> recorded_{0};
    UniqueHandle full_;
};
