// A sample observer for the latency figures. For every sample that reaches the sink it
// records when it arrived, how many frames it holds, and the device's stream position
// at that moment (IRecordingPosition). The sink's Receive runs on the filter's worker
// thread between one read of the device and the next, so the sample's frames end at
// the position's FramesTaken, and the newest write is the sample's last when that is
// FramesCaptured: then the write's times belong to the sample's last frames.
//
// Each latency is taken in three parts: the source's lateness, from the origin of the
// frames to the ring's write; the filter's share, from that write to the sink's
// Receive; and the two together, end to end.
#pragma once

#include "CaptureSinkPin.h"
#include "ComPtr.h"
#include "Handles.h"
#include "VNIntrfc.h"

#include <atomic>
#include <vector>

enum class LatencyOrigin {
    // The paced test signal: the deadline at the end of each period, the moment its
    // last frame is due. Every period that ends in a sample counts end to end; its
    // parts count when its write is the newest at the sample's Receive.
    PeriodDeadline,
    // A system device: the position that the platform gave the newest packet, for
    // the samples whose last frames are that packet's.
    PacketPosition,
};

// Milliseconds, one per period or packet; the ones whose origin is before the first
// arrival waited for the stream to start and are left out.
struct LatencyParts {
    std::vector<double> SourceLateness;
    std::vector<double> FilterShare;
    std::vector<double> EndToEnd;
};

class LatencyRecorder : public SampleObserver {
public:
    // Records up to capacity samples and passes over the rest.
    LatencyRecorder(DWORD frameBytes, DWORD sampleRate, size_t capacity);

    // The device whose position is read; set before the stream starts.
    HRESULT Watch(IRecordingDevice* device);

    HRESULT OnSample(IMediaSample* sample) override;

    size_t Recorded() const { return recorded_; }
    // A hang guard only.
    bool WaitUntilFull(DWORD timeoutMs);
    // periodFrames: the paced signal's period; unused for packets.
    LatencyParts Parts(LatencyOrigin origin, UINT32 periodFrames) const;
    // A system device: milliseconds from each packet's position to the next one's, over
    // the packets that the samples saw as their newest.
    std::vector<double> PacketIntervals() const;

private:
    struct Arrival {
        INT64 Time;
        UINT64 Frames;
        VNSTREAMPOSITION Position;
    };

    void AddPeriods(const Arrival& arrival, UINT32 periodFrames, INT64 firstArrival, LatencyParts* parts) const;

    DWORD frameBytes_;
    DWORD sampleRate_;
    ComPtr<IRecordingPosition> positions_;
    std::vector<Arrival> arrivals_;
    std::atomic<size_t> recorded_{0};
    UniqueHandle full_;
};
