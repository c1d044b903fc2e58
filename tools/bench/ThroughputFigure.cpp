/*
 * Measures how fast the filter delivers an unpaced signal, then divides that by the speed of the
 * two reference loops. MeasureThroughputAt runs the graph, reads the delivery totals twice and
 * keeps the allocator properties that the graph agreed. Only after the graph is gone does it time
 * the references with those same properties. MeasureThroughput does this for two formats, so a run
 * reports two entries with the same figure name.
 */
#include "Figures.h"

#include "FigureSteps.h"
#include "PerformanceTime.h"
#include "ReferenceLoops.h"

namespace {

// The worker's first samples pay for its start; the figure begins after them.
constexpr double WarmUpSeconds = 0.2;

JsonObject FormatJson(const TestSignalSettings& signal) {
    return JsonObject()
        .Count("sample_rate", signal.SampleRate)
        .Count("channels", signal.Channels)
        .Count("bits_per_sample", signal.BitsPerSample);
}

void MeasureThroughputAt(const TestSignalSettings& signal, const RunSizes& sizes, FigureReport& report) {
    ALLOCATOR_PROPERTIES properties = {};
    DeliveryTotals first;
    DeliveryTotals last;
    std::string filter;
    {
        // The counter and the rig live only in this block, so the graph no longer competes for the
        // processor while the references are measured. What the report needs later is copied to
        // the variables outside.
        DeliveryCounter counter;
        CaptureRig rig;
        std::string step;
        HRESULT hr = StartCounting(rig, {FilterOrigin::Module, signal}, counter, &step);
        if (FAILED(hr)) return report.Fail("throughput", step, hr);
        SleepSeconds(WarmUpSeconds);
        // The figure is the difference between two readings, so samples delivered during the
        // warm-up drop out.
        first = counter.Read();
        SleepSeconds(sizes.ThroughputSeconds);
        last = counter.Read();
        hr = rig.Control()->Stop();
        if (FAILED(hr)) return report.Fail("throughput", "stopping the graph", hr);
        properties = rig.Properties();
        filter = rig.FilterDescription();
    }
    ReferenceRate floor;
    const HRESULT hr = MeasureAllocatorFloor(properties, sizes.ThroughputSeconds, &floor);
    if (FAILED(hr)) return report.Fail("throughput", "measuring the platform floor", hr);
    const ReferenceRate copy = MeasureMemcpy(properties, sizes.ThroughputSeconds);

    // The time comes from the readings themselves, not from the requested sleep, which may last
    // longer.
    const double seconds = SecondsOf(last.Time - first.Time);
    const double samplesPerSecond = static_cast<double>(last.Samples - first.Samples) / seconds;
    const double bytesPerSecond = static_cast<double>(last.Bytes - first.Bytes) / seconds;
    // A ratio of 1 means as fast as the reference: 6000 samples/s against a floor of 8000 gives
    // 0.75.
    const double toFloor = samplesPerSecond / floor.SamplesPerSecond;
    const double toMemcpy = bytesPerSecond / copy.BytesPerSecond;
    report.Add(
        JsonObject()
            .Text("figure", "throughput")
            .Text("filter", filter)
            .Text("signal", "counter, unpaced")
            .Object("format", FormatJson(signal))
            .Object("allocator", JsonObject()
                                     .Count("buffers", properties.cBuffers)
                                     .Count("buffer_bytes", properties.cbBuffer)
                                     .Count("align", properties.cbAlign))
            .Number("seconds", seconds)
            .Number("samples_per_second", samplesPerSecond)
            .Number("bytes_per_second", bytesPerSecond)
            .Number("audio_seconds_per_second", bytesPerSecond / signal.ByteRate())
            .Number("floor_samples_per_second", floor.SamplesPerSecond)
            .Number("floor_bytes_per_second", floor.BytesPerSecond)
            .Number("memcpy_bytes_per_second", copy.BytesPerSecond)
            .Number("samples_ratio_to_floor", toFloor)
            .Number("bytes_ratio_to_floor", bytesPerSecond / floor.BytesPerSecond)
            .Number("bytes_ratio_to_memcpy", toMemcpy),
        Formatted("throughput %s: %.0f samples/s, %.1f MB/s (%.0fx real time); %.2f of the platform floor "
                  "(%.0f samples/s), %.5f of memcpy (%.0f MB/s)",
                  signal.Described().c_str(), samplesPerSecond, bytesPerSecond / 1e6,
                  bytesPerSecond / signal.ByteRate(), toFloor, floor.SamplesPerSecond, toMemcpy,
                  copy.BytesPerSecond / 1e6));
}

}  // namespace

void MeasureThroughput(const RunSizes& sizes, FigureReport& report) {
    // The default format: 4 bytes per frame at 48000 Hz, 192000 bytes for each second of audio.
    TestSignalSettings standard;
    MeasureThroughputAt(standard, sizes, report);
    // Eight times the data for the same audio time: 32 bytes per frame, 1536000 bytes per second.
    // The sample rate stays at 48000 Hz.
    TestSignalSettings wide;
    wide.Channels = 8;
    wide.BitsPerSample = 32;
    MeasureThroughputAt(wide, sizes, report);
}
