#include "LatencyRecorder.h"

#include "Timing.h"

#include <algorithm>

namespace {

// The paced signal's deadline of a frame count, in 100 ns units after its start.
INT64 DueTime(UINT64 frames, DWORD sampleRate) { return static_cast<INT64>(frames * 10000000 / sampleRate); }

}  // namespace

LatencyRecorder::LatencyRecorder(DWORD frameBytes, DWORD sampleRate, size_t capacity)
    : frameBytes_(frameBytes),
      sampleRate_(sampleRate),
      arrivals_(capacity),
      full_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

UINT64 LatencyRecorder::FrameNumberAt(const BYTE* frame) const {
    UINT64 number = 0;
    for (DWORD i = std::min<DWORD>(frameBytes_, 8); i > 0; --i) number = number << 8 | frame[i - 1];
    return number;
}

HRESULT LatencyRecorder::OnSample(IMediaSample* sample) {
    const INT64 now = PerformanceTimeNow();
    const size_t index = recorded_;
    if (index >= arrivals_.size()) return S_OK;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || frameBytes_ == 0 || length < static_cast<long>(frameBytes_)) return S_OK;
    Arrival& arrival = arrivals_[index];
    arrival.Time = now;
    arrival.FirstFrame = FrameNumberAt(data);
    arrival.EndFrame = FrameNumberAt(data + (length / frameBytes_ - 1) * frameBytes_) + 1;
    arrival.FramesCaptured = 0;
    arrival.CaptureTime = 0;
    if (device_ != nullptr) device_->GetPosition(&arrival.FramesCaptured, &arrival.CaptureTime);
    recorded_ = index + 1;
    if (index + 1 == arrivals_.size()) SetEvent(full_.get());
    return S_OK;
}

bool LatencyRecorder::WaitUntilFull(DWORD timeoutMs) { return WaitForSingleObject(full_.get(), timeoutMs) == WAIT_OBJECT_0; }

std::vector<double> LatencyRecorder::PeriodLatencies(UINT32 periodFrames) const {
    std::vector<double> latencies;
    const size_t count = recorded_;
    if (count == 0 || periodFrames == 0) return latencies;
    const INT64 firstArrival = arrivals_[0].Time;
    for (size_t i = 0; i < count; ++i) {
        const Arrival& arrival = arrivals_[i];
        // Every period whose last frame is in this sample.
        for (UINT64 end = (arrival.FirstFrame / periodFrames + 1) * periodFrames; end <= arrival.EndFrame;
             end += periodFrames) {
            if (end > arrival.FramesCaptured) break;
            const INT64 captured = arrival.CaptureTime -
                                   (DueTime(arrival.FramesCaptured, sampleRate_) - DueTime(end, sampleRate_));
            if (captured < firstArrival) continue;
            latencies.push_back(MillisecondsOf(arrival.Time - captured));
        }
    }
    return latencies;
}
