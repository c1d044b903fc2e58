/*
 * Measures how long the graph takes from Pause to its first sample, and how long Stop takes while
 * the worker waits in the device. Each cycle rests, arms the delivery counter, pauses the graph,
 * waits for the sample, waits until the pin reports that it is waiting for data, and then stops.
 * The two lists of times become a median and a maximum each. A failed step ends the whole figure
 * with a report that names the step.
 */
#include "Figures.h"

#include "Distribution.h"
#include "FigureSteps.h"
#include "HalcyraStream.h"
#include "PerformanceTime.h"

namespace {

constexpr DWORD PeriodMs = 10;

// Polls the pin's own flag: the worker is inside the device's WaitForData.
bool WaitUntilWaitingInDevice(const CHalcyraStream& pin) {
    // The limit counts sleeps of at least 1 ms, so the real wait can last longer than HangGuardMs.
    for (DWORD waited = 0; waited < HangGuardMs; ++waited) {
        if (pin.WaitingForData) return true;
        Sleep(1);
    }
    return false;
}

JsonObject DistributionJson(const Distribution& distribution) {
    return JsonObject()
        .Number("median_ms", distribution.Median)
        .Number("max_ms", distribution.Maximum);
}

}  // namespace

void MeasureStartStop(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    signal.Paced = true;
    signal.PeriodMs = PeriodMs;
    // Declared before the rig, which is given its address, so that it is destroyed after the rig.
    DeliveryCounter counter;
    CaptureRig rig;
    std::string step;
    HRESULT hr = rig.Build({FilterOrigin::Linked, signal, &counter}, &step);
    if (FAILED(hr)) return report.Fail("start_stop", step, hr);
    IMediaControl* control = rig.Control();
    const CHalcyraStream& pin = *rig.LinkedPin();
    std::vector<double> starts;
    std::vector<double> stops;
    for (int cycle = 0; cycle < sizes.StartStopCycles; ++cycle) {
        // Two periods stopped: the device has data ready when the filter starts.
        Sleep(2 * PeriodMs);
        // Armed before Pause, because the worker may deliver the first sample before Pause
        // returns.
        counter.ArmNextSample();
        const INT64 pausing = PerformanceTimeNow();
        hr = control->Pause();
        if (FAILED(hr)) return report.Fail("start_stop", "pausing the graph", hr);
        INT64 arrival = 0;
        // Pause alone is enough to get a sample: a DirectShow source already streams in the paused
        // state.
        if (!counter.WaitForArmedSample(HangGuardMs, &arrival)) {
            return report.Fail("start_stop", "waiting for the first sample", TimedOut);
        }
        starts.push_back(MillisecondsOf(arrival - pausing));
        // Stop is timed only from inside the device wait, so that each cycle measures the same
        // case: a worker that has to be woken.
        if (!WaitUntilWaitingInDevice(pin)) return report.Fail("start_stop", "waiting for the device wait", TimedOut);
        const INT64 stopping = PerformanceTimeNow();
        hr = control->Stop();
        if (FAILED(hr)) return report.Fail("start_stop", "stopping the graph", hr);
        stops.push_back(MillisecondsOf(PerformanceTimeNow() - stopping));
    }
    const Distribution start = Describe(starts);
    const Distribution stop = Describe(stops);
    report.Add(JsonObject()
                   .Text("figure", "start_stop")
                   .Text("filter", rig.FilterDescription())
                   .Text("signal", signal.Described())
                   .Count("cycles", static_cast<long long>(start.Count))
                   .Object("pause_to_first_sample", DistributionJson(start))
                   .Object("stop_while_waiting_in_device", DistributionJson(stop)),
               Formatted("start and stop (%u cycles, through the graph): Pause to the first sample median %.3f ms, "
                         "maximum %.3f ms; Stop while the worker waits in the device median %.3f ms, maximum %.3f ms",
                         static_cast<unsigned>(start.Count), start.Median, start.Maximum, stop.Median,
                         stop.Maximum));
}
