/*
 * Records each sample's arrival beside the device's stream position and later turns those records
 * into latency figures. Watch has to supply the position interface first; OnSample then fills a
 * fixed array during streaming, and Parts and PacketIntervals compute from it afterwards. The two
 * sides share the array through recorded_, which counts the finished entries. No memory is
 * allocated for a sample while the stream runs.
 */
#include "LatencyRecorder.h"

#include "Event.h"
#include "ReferenceTime.h"
#include "Timing.h"

namespace {

// The paced signal's deadline of a frame count, in 100 ns units after its start.
INT64 DueTime(UINT64 frames, DWORD sampleRate) { return static_cast<INT64>(frames * kTicksPerSecond / sampleRate); }

// The two shares meet at the write, so they add up to the end-to-end time: origin 0, write at
// 30000 and arrival at 50000 give 3 ms and 2 ms.
void AddParts(INT64 origin, INT64 written, INT64 arrived, LatencyParts* parts) {
    parts->SourceLateness.push_back(MillisecondsOf(written - origin));
    parts->FilterShare.push_back(MillisecondsOf(arrived - written));
}

}  // namespace

LatencyRecorder::LatencyRecorder(DWORD frameBytes, DWORD sampleRate, size_t capacity)
    : frameBytes_(frameBytes),
      sampleRate_(sampleRate),
      arrivals_(capacity),
      full_(NewEvent(EventReset::Manual)) {}

HRESULT LatencyRecorder::Watch(IRecordingDevice* device) {
    if (device == nullptr) return E_POINTER;
    return device->QueryInterface(IID_IRecordingPosition, positions_.put_void());
}

HRESULT LatencyRecorder::OnSample(IMediaSample* sample) {
    // Taken before anything else, so that the position query below adds nothing to the measured
    // latency.
    const INT64 now = PerformanceTimeNow();
    const size_t index = recorded_;
    // Whatever can't be recorded still returns S_OK, so measuring never fails the stream. The size
    // check also keeps the index inside the array once it is full.
    if (index >= arrivals_.size() || !positions_ || frameBytes_ == 0) return S_OK;
    const long length = sample->GetActualDataLength();
    if (length < static_cast<long>(frameBytes_)) return S_OK;
    Arrival& arrival = arrivals_[index];
    arrival.Time = now;
    arrival.Frames = static_cast<UINT64>(length) / frameBytes_;
    arrival.Position = VNSTREAMPOSITION{};
    arrival.Position.Size = sizeof arrival.Position;
    // On failure recorded_ stays put, and the next sample overwrites this half-filled entry.
    if (FAILED(positions_->GetStreamPosition(&arrival.Position))) return S_OK;
    // Raised only after the entry is complete, because readers take every entry below this count
    // as valid.
    recorded_ = index + 1;
    if (index + 1 == arrivals_.size()) SetEvent(full_.get());
    return S_OK;
}

bool LatencyRecorder::WaitUntilFull(DWORD timeoutMs) { return WaitForSingleObject(full_.get(), timeoutMs) == WAIT_OBJECT_0; }

void LatencyRecorder::AddPeriods(const Arrival& arrival, UINT32 periodFrames, INT64 firstArrival,
                                 LatencyParts* parts) const {
    const VNSTREAMPOSITION& position = arrival.Position;
    // The sample covers the frames after end - Frames up to end. With end 1000, 480 frames and a
    // period of 441, the loop starts at (520 / 441 + 1) * 441 = 882 and stops before 1323.
    // FramesTaken must not be below Frames, as the subtraction is unsigned.
    const UINT64 end = position.FramesTaken;
    // Every period whose last frame is in this sample.
    for (UINT64 period = ((end - arrival.Frames) / periodFrames + 1) * periodFrames; period <= end;
         period += periodFrames) {
        // Steps back from the newest capture's time to this period's deadline. At 48000 Hz, with
        // 960 frames captured and the period ending at 480, that is 10 ms earlier.
        const INT64 due = position.CaptureTime -
                          (DueTime(position.FramesCaptured, sampleRate_) - DueTime(period, sampleRate_));
        if (due < firstArrival) continue;
        parts->EndToEnd.push_back(MillisecondsOf(arrival.Time - due));
        if (period == position.FramesCaptured) AddParts(due, position.WriteTime, arrival.Time, parts);
    }
}

LatencyParts LatencyRecorder::Parts(LatencyOrigin origin, UINT32 periodFrames) const {
    LatencyParts parts;
    const size_t count = recorded_;
    if (count == 0) return parts;
    const INT64 firstArrival = arrivals_[0].Time;
    for (size_t i = 0; i < count; ++i) {
        const Arrival& arrival = arrivals_[i];
        const VNSTREAMPOSITION& position = arrival.Position;
        if (origin == LatencyOrigin::PeriodDeadline) {
            if (periodFrames != 0) AddPeriods(arrival, periodFrames, firstArrival, &parts);
            continue;
        }
        const bool newestIsLast = position.FramesCaptured == position.FramesTaken;
        if (!newestIsLast || position.DeviceTime == 0 || position.DeviceTime < firstArrival) continue;
        parts.EndToEnd.push_back(MillisecondsOf(arrival.Time - position.DeviceTime));
        AddParts(position.DeviceTime, position.WriteTime, arrival.Time, &parts);
    }
    return parts;
}

std::vector<double> LatencyRecorder::PacketIntervals() const {
    std::vector<double> intervals;
    INT64 previous = 0;
    for (size_t i = 0; i < recorded_; ++i) {
        const INT64 packet = arrivals_[i].Position.DeviceTime;
        // Zero means there is no packet position, and successive samples that saw the same packet
        // count once.
        if (packet == 0 || packet == previous) continue;
        // A packet that no sample saw as its newest lengthens one interval, which the
        // median passes over.
        if (previous != 0) intervals.push_back(MillisecondsOf(packet - previous));
        previous = packet;
    }
    return intervals;
}
