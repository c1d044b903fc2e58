#include "CaptureGroup.h"

#include "Results.h"
#include "Timing.h"

CaptureGroup::CaptureGroup(size_t captures, size_t capacity) : captures_(captures), capacity_(capacity) {}

HRESULT CaptureGroup::Build(const TestSignalSettings& signal, DWORD openValue, std::string* step,
                            UINT32 suggestedBufferMs) {
    sampleRate_ = signal.SampleRate;
    for (Capture& capture : captures_) {
        capture.Recorder = std::make_unique<LatencyRecorder>(signal.FrameBytes(), signal.SampleRate, capacity_);
        capture.Rig = std::make_unique<CaptureRig>();
        RigSetup setup{FilterOrigin::Linked, signal, capture.Recorder.get()};
        setup.OpenValue = openValue;
        setup.CaptureDeviceClass = suggestedBufferMs != 0;
        setup.SuggestedBufferMs = suggestedBufferMs;
        RETURN_IF_FAILED(capture.Rig->Build(setup, step));
        *step = "watching the attached device";
        RETURN_IF_FAILED(capture.Recorder->Watch(capture.Rig->LinkedDevice()));
    }
    frameBytes_ = signal.FrameBytes();
    return S_OK;
}

HRESULT CaptureGroup::ReadStatistics(VNRECORDINGSTATISTICS Capture::*into) {
    for (Capture& capture : captures_) RETURN_IF_FAILED(capture.Rig->LinkedDevice()->GetStatistics(&(capture.*into)));
    return S_OK;
}

HRESULT CaptureGroup::Run(size_t warmUpSamples, DWORD expectedMs, std::string* step) {
    *step = "running the graphs";
    for (Capture& capture : captures_) RETURN_IF_FAILED(capture.Rig->Control()->Run());
    // Read once the devices are open: the capture-device class opens its own at Pause.
    *step = "reading the device's period";
    UINT32 capacityBytes = 0;
    UINT32 periodBytes = 0;
    RETURN_IF_FAILED(captures_.front().Rig->LinkedDevice()->GetBufferSize(&capacityBytes, &periodBytes));
    periodFrames_ = periodBytes / frameBytes_;
    *step = "waiting for the warm-up samples";
    const INT64 started = PerformanceTimeNow();
    for (const Capture& capture : captures_) {
        while (capture.Recorder->Recorded() < warmUpSamples) {
            RETURN_HR_IF(HRESULT_FROM_WIN32(ERROR_TIMEOUT),
                         MillisecondsOf(PerformanceTimeNow() - started) > expectedMs + kHangGuardMs);
            Sleep(1);
        }
    }
    *step = "reading the statistics";
    RETURN_IF_FAILED(ReadStatistics(&Capture::Before));
    const CpuMeter meter;
    *step = "recording";
    for (const Capture& capture : captures_) {
        RETURN_HR_IF(HRESULT_FROM_WIN32(ERROR_TIMEOUT), !capture.Recorder->WaitUntilFull(expectedMs + kHangGuardMs));
    }
    cpu_ = meter.Spent();
    *step = "reading the statistics";
    RETURN_IF_FAILED(ReadStatistics(&Capture::After));
    // Named while open: the capture-device class closes its device at Stop.
    wchar_t name[VN_MAX_NAME] = L"";
    captures_.front().Rig->LinkedDevice()->GetSourceName(name, VN_MAX_NAME);
    sourceName_ = Utf8(name);
    *step = "stopping the graphs";
    for (Capture& capture : captures_) RETURN_IF_FAILED(capture.Rig->Control()->Stop());
    return S_OK;
}

double CaptureGroup::AudioSeconds(size_t capture) const {
    const Capture& measured = captures_[capture];
    return static_cast<double>(measured.After.FramesRead - measured.Before.FramesRead) / sampleRate_;
}

UINT32 CaptureGroup::Overruns(size_t capture) const {
    return captures_[capture].After.Overruns - captures_[capture].Before.Overruns;
}
