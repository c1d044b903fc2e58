/*
 * Measures the processor time that a paced capture costs for each second of audio. It starts the
 * capture, reads the process's CPU time and the delivery totals on both sides of a sleep, and
 * divides the differences.
 */
#include "Figures.h"

#include "FigureSteps.h"
#include "PerformanceTime.h"
#include "ProcessSnapshot.h"

void MeasureCpu(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    signal.Paced = true;
    // Declared before the rig so that it is destroyed after it: on an early return the rig's
    // destructor stops the graph while its observer still exists.
    DeliveryCounter counter;
    CaptureRig rig;
    std::string step;
    HRESULT hr = StartCounting(rig, {FilterOrigin::Module, signal}, counter, &step);
    if (FAILED(hr)) return report.Fail("cpu", step, hr);
    // StartCounting has already seen a sample arrive, so the cost of building and starting the
    // graph stays out of the difference.
    const double cpuBefore = ProcessCpuSeconds();
    const DeliveryTotals first = counter.Read();
    SleepSeconds(sizes.CpuSeconds);
    const double cpuAfter = ProcessCpuSeconds();
    const DeliveryTotals last = counter.Read();
    hr = rig.Control()->Stop();
    if (FAILED(hr)) return report.Fail("cpu", "stopping the graph", hr);

    const double cpuSeconds = cpuAfter - cpuBefore;
    const double wallSeconds = SecondsOf(last.Time - first.Time);
    // Audio time comes from the bytes delivered, not from the clock. At 192,000 bytes per second,
    // 1,920,000 bytes are 10 s of audio, and 0.05 s of CPU time then gives 0.005.
    const double audioSeconds = static_cast<double>(last.Bytes - first.Bytes) / signal.ByteRate();
    const double perAudioSecond = cpuSeconds / audioSeconds;
    report.Add(JsonObject()
                   .Text("figure", "cpu")
                   .Text("filter", rig.FilterDescription())
                   .Text("signal", signal.Described())
                   .Text("counts", "the whole process: filter, device thread and sink")
                   .Number("wall_seconds", wallSeconds)
                   .Number("audio_seconds", audioSeconds)
                   .Number("cpu_seconds", cpuSeconds)
                   .Number("cpu_seconds_per_audio_second", perAudioSecond),
               Formatted("cpu (paced capture, %.1f s of audio): %.4f of one core per second of audio "
                         "(process time: filter, device thread and sink)",
                         audioSeconds, perAudioSecond));
}
