/*
 * Measures how long each period takes from its capture in the device to its arrival at the sink.
 * The recorder is the rig's observer; it is given the device before the graph runs, fills up while
 * the stream flows, and is evaluated after Stop. That order matters, because the recorder's array
 * is written on the streaming thread without a lock.
 */
#include "Figures.h"

#include "Distribution.h"
#include "FigureSteps.h"
#include "LatencyRecorder.h"

namespace {

constexpr DWORD PeriodMs = 10;
// The first samples hold the periods captured before the stream started, which are
// left out; these many more samples cover them.
constexpr size_t CatchUpSamples = 50;

}  // namespace

void MeasureLatency(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    signal.Paced = true;
    signal.PeriodMs = PeriodMs;
    // By default this makes room for 1100 + 50 = 1150 samples. Like any observer of a rig, the
    // recorder is declared first so that it outlives the graph's streaming.
    LatencyRecorder recorder(signal.FrameBytes(), signal.SampleRate, sizes.LatencyPeriods + CatchUpSamples);
    CaptureRig rig;
    std::string step;
    // The linked filter is required here, since LinkedDevice gives null for the module's.
    HRESULT hr = rig.Build({FilterOrigin::Linked, signal, &recorder}, &step);
    if (FAILED(hr)) return report.Fail("latency", step, hr);
    IRecordingDevice* device = rig.LinkedDevice();
    if (device == nullptr) return report.Fail("latency", "finding the attached device", E_UNEXPECTED);
    UINT32 capacityBytes = 0;
    UINT32 periodBytes = 0;
    // Only the period is used below; the capacity is read because the call returns both.
    hr = device->GetBufferSize(&capacityBytes, &periodBytes);
    if (FAILED(hr)) return report.Fail("latency", "reading the device's period", hr);
    recorder.Watch(device);
    hr = rig.Control()->Run();
    if (FAILED(hr)) return report.Fail("latency", "running the graph", hr);
    // Reckons with one sample per period: 1150 samples of 10 ms take 11,500 ms, and the hang guard
    // on top makes the wait 41,500 ms at most.
    const DWORD expectedMs = static_cast<DWORD>((sizes.LatencyPeriods + CatchUpSamples) * PeriodMs);
    if (!recorder.WaitUntilFull(expectedMs + HangGuardMs)) return report.Fail("latency", "recording", TimedOut);
    hr = rig.Control()->Stop();
    if (FAILED(hr)) return report.Fail("latency", "stopping the graph", hr);

    // The device gives its period in bytes and the recorder wants frames: 1920 bytes at 4 bytes a
    // frame are 480 frames.
    const Distribution latency = Describe(recorder.PeriodLatencies(periodBytes / signal.FrameBytes()));
    report.Add(JsonObject()
                   .Text("figure", "latency")
                   .Text("filter", rig.FilterDescription())
                   .Text("signal", signal.Described())
                   .Count("period_ms", PeriodMs)
                   .Text("from", "the period's capture time reported by the device (GetPosition)")
                   .Text("to", "the sink's Receive of the sample holding the period's last byte")
                   .Count("periods", static_cast<long long>(latency.Count))
                   .Number("median_ms", latency.Median)
                   .Number("p99_ms", latency.Percentile99)
                   .Number("max_ms", latency.Maximum),
               Formatted("latency (%u ms periods, %u periods): median %.3f ms, 99th percentile %.3f ms, "
                         "maximum %.3f ms",
                         static_cast<unsigned>(PeriodMs), static_cast<unsigned>(latency.Count), latency.Median,
                         latency.Percentile99, latency.Maximum));
}
