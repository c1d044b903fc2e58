// Captures that run together in this process, each with its own filter, graph and
// latency recorder: one for a latency figure, several for the scale figure. Each is the
// linked filter, whose pin's device its recorder watches. Nothing is flushed before a
// graph runs: each starts with what its device holds, as a host's would. What is
// measured is the span after every capture has received its warm-up samples until
// every recorder is full.
#pragma once

#include "CaptureRig.h"
#include "CpuMeter.h"
#include "LatencyRecorder.h"

#include <memory>
#include <string>
#include <vector>

class CaptureGroup {
public:
    // capacity: the samples that each recorder keeps, the warm-up included.
    CaptureGroup(size_t captures, size_t capacity);
    CaptureGroup(const CaptureGroup&) = delete;
    CaptureGroup& operator=(const CaptureGroup&) = delete;

    // On failure, step names what failed.
    // With suggestedBufferMs, the capture-device class with that buffer suggested.
    HRESULT Build(const TestSignalSettings& signal, DWORD openValue, std::string* step, UINT32 suggestedBufferMs = 0);
    // Runs every graph, measures, and stops them. expectedMs: how long the recording
    // takes, for the hang guard.
    HRESULT Run(size_t warmUpSamples, DWORD expectedMs, std::string* step);

    size_t Size() const { return captures_.size(); }
    const LatencyRecorder& Recorder(size_t capture) const { return *captures_[capture].Recorder; }
    // The device's pacing period, in frames.
    UINT32 PeriodFrames() const { return periodFrames_; }
    const std::string& FilterDescription() const { return captures_.front().Rig->FilterDescription(); }
    // The source's name, as the first capture's device gave it while it ran.
    const std::string& SourceName() const { return sourceName_; }

    // Over the measured span: the CPU time, and each capture's audio seconds delivered
    // and overruns.
    const CpuSpent& Cpu() const { return cpu_; }
    double AudioSeconds(size_t capture) const;
    UINT32 Overruns(size_t capture) const;

private:
    struct Capture {
        // Declared first, so that it outlives the rig whose sink calls it.
        std::unique_ptr<LatencyRecorder> Recorder;
        std::unique_ptr<CaptureRig> Rig;
        VNRECORDINGSTATISTICS Before{};
        VNRECORDINGSTATISTICS After{};
    };

    HRESULT ReadStatistics(VNRECORDINGSTATISTICS Capture::*into);

    std::vector<Capture> captures_;
    size_t capacity_;
    DWORD sampleRate_ = 0;
    UINT32 frameBytes_ = 0;
    std::string sourceName_;
    UINT32 periodFrames_ = 0;
    CpuSpent cpu_;
};
