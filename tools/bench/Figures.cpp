#include "Figures.h"

#include "CaptureRig.h"
#include "ComPtr.h"
#include "DeliveryCounter.h"
#include "Distribution.h"
#include "HalcyraStream.h"
#include "ProcessCounts.h"
#include "ReferenceLoops.h"
#include "Results.h"
#include "Timing.h"
#include "ThreadReferences.h"

#include <functional>
#include <vector>

namespace {

// The period of the paced figures that look at single periods.
constexpr DWORD PeriodMs = 10;
const HRESULT TimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// Runs the built graph and waits for the first sample to reach the sink.
HRESULT RunUntilFirstSample(CaptureRig& rig, DeliveryCounter& counter, std::string* step) {
    counter.ArmNextSample();
    *step = "running the graph";
    RETURN_IF_FAILED(rig.Control()->Run());
    *step = "waiting for the first sample";
    INT64 arrival = 0;
    return counter.WaitForArmedSample(kHangGuardMs, &arrival) ? S_OK : TimedOut;
}

// Builds the rig with the counter as its observer, runs the graph and waits for the
// first sample to reach the sink. On failure, step names what failed.
HRESULT StartCounting(CaptureRig& rig, RigSetup setup, DeliveryCounter& counter, std::string* step) {
    setup.Observer = &counter;
    RETURN_IF_FAILED(rig.Build(setup, step));
    return RunUntilFirstSample(rig, counter, step);
}

void SleepSeconds(double seconds) { Sleep(static_cast<DWORD>(seconds * 1000)); }

JsonObject SnapshotJson(const ProcessSnapshot& snapshot) {
    return JsonObject()
        .Count("working_set_bytes", static_cast<long long>(snapshot.WorkingSetBytes))
        .Count("private_bytes", static_cast<long long>(snapshot.PrivateBytes))
        .Count("handles", snapshot.Handles)
        .Count("threads", snapshot.Threads);
}

// The worker's first samples pay for its start; the figure begins after them.
constexpr double WarmUpSeconds = 0.2;

double MicrosecondsPer(double perSecond) { return 1e6 / perSecond; }

// The filter and its references take turns, and each keeps its fastest round: on a
// shared machine a round that another process slowed says nothing of the code.
constexpr int ThroughputRounds = 10;

ReferenceRate Faster(const ReferenceRate& best, const ReferenceRate& round) {
    return round.SamplesPerSecond > best.SamplesPerSecond ? round : best;
}

// Runs the built graph, lets it warm up, counts for the given seconds and stops it.
HRESULT MeasureDelivery(CaptureRig& rig, DeliveryCounter& counter, double seconds, ReferenceRate* rate,
                        std::string* step) {
    RETURN_IF_FAILED(RunUntilFirstSample(rig, counter, step));
    SleepSeconds(WarmUpSeconds);
    const DeliveryTotals first = counter.Read();
    SleepSeconds(seconds);
    const DeliveryTotals last = counter.Read();
    *step = "stopping the graph";
    RETURN_IF_FAILED(rig.Control()->Stop());
    const double measured = SecondsOf(last.Time - first.Time);
    rate->SamplesPerSecond = static_cast<double>(last.Samples - first.Samples) / measured;
    rate->BytesPerSecond = static_cast<double>(last.Bytes - first.Bytes) / measured;
    return S_OK;
}

struct Reference {
    const char* Step;
    std::function<HRESULT(double seconds, ReferenceRate* rate)> Measure;
    ReferenceRate Best;
};

void MeasureThroughputAt(const TestSignalSettings& signal, const RunSizes& sizes, FigureReport& report) {
    const double slice = sizes.ThroughputSeconds / ThroughputRounds;
    DeliveryCounter counter;
    CaptureRig rig;
    std::string step;
    HRESULT hr = rig.Build({FilterOrigin::Module, signal, &counter}, &step);
    if (FAILED(hr)) return report.Fail("throughput", step, hr);
    const ALLOCATOR_PROPERTIES properties = rig.Properties();
    Reference references[] = {
        {"measuring the platform floor",
         [&](double seconds, ReferenceRate* rate) { return MeasureAllocatorFloor(properties, seconds, rate); },
         {}},
        {"measuring the generator",
         [&](double seconds, ReferenceRate* rate) { return MeasureGenerator(signal, properties, seconds, rate); },
         {}},
        {"measuring the floor with the generator",
         [&](double seconds, ReferenceRate* rate) {
             return MeasureFloorWithGenerator(signal, properties, seconds, rate);
         },
         {}},
    };
    ReferenceRate delivered;
    for (int round = 0; round < ThroughputRounds; ++round) {
        ReferenceRate rate;
        hr = MeasureDelivery(rig, counter, slice, &rate, &step);
        if (FAILED(hr)) return report.Fail("throughput", step, hr);
        delivered = Faster(delivered, rate);
        for (Reference& reference : references) {
            hr = reference.Measure(slice, &rate);
            if (FAILED(hr)) return report.Fail("throughput", reference.Step, hr);
            reference.Best = Faster(reference.Best, rate);
        }
    }
    const ReferenceRate& floor = references[0].Best;
    const ReferenceRate copy = MeasureMemcpy(properties, slice);

    const double samplesPerSecond = delivered.SamplesPerSecond;
    const double bytesPerSecond = delivered.BytesPerSecond;
    const double toFloor = samplesPerSecond / floor.SamplesPerSecond;
    const double toMemcpy = bytesPerSecond / copy.BytesPerSecond;
    const double sampleUs = MicrosecondsPer(samplesPerSecond);
    const double floorUs = MicrosecondsPer(floor.SamplesPerSecond);
    const double generatorUs = MicrosecondsPer(references[1].Best.SamplesPerSecond);
    const double withGeneratorUs = MicrosecondsPer(references[2].Best.SamplesPerSecond);
    const double toFloorWithGenerator = samplesPerSecond / references[2].Best.SamplesPerSecond;
    report.Add(
        JsonObject()
            .Text("figure", "throughput")
            .Text("filter", rig.FilterDescription())
            .Text("signal", "counter, unpaced")
            .Object("format", FormatJson(signal))
            .Object("allocator", JsonObject()
                                     .Count("buffers", properties.cBuffers)
                                     .Count("buffer_bytes", properties.cbBuffer)
                                     .Count("align", properties.cbAlign))
            .Count("rounds", ThroughputRounds)
            .Number("seconds_per_round", slice)
            .Number("samples_per_second", samplesPerSecond)
            .Number("bytes_per_second", bytesPerSecond)
            .Number("audio_seconds_per_second", bytesPerSecond / signal.ByteRate())
            .Number("floor_samples_per_second", floor.SamplesPerSecond)
            .Number("floor_bytes_per_second", floor.BytesPerSecond)
            .Number("memcpy_bytes_per_second", copy.BytesPerSecond)
            .Number("samples_ratio_to_floor", toFloor)
            .Number("bytes_ratio_to_floor", bytesPerSecond / floor.BytesPerSecond)
            .Number("bytes_ratio_to_memcpy", toMemcpy)
            .Object("per_sample_us", JsonObject()
                                         .Number("delivered", sampleUs)
                                         .Number("floor", floorUs)
                                         .Number("generator_alone", generatorUs)
                                         .Number("floor_with_generator", withGeneratorUs)
                                         .Number("filter_share", sampleUs - withGeneratorUs))
            .Number("samples_ratio_to_floor_with_generator", toFloorWithGenerator),
        Formatted("throughput %s: %.0f samples/s, %.1f MB/s (%.0fx real time); %.2f of the platform floor "
                  "(%.0f samples/s), %.5f of memcpy (%.0f MB/s); per sample %.1f us: the floor %.1f, the generator "
                  "alone %.1f, the floor filling from the generator %.1f, so the filter's share %.1f us (%.2f of "
                  "the floor with the generator)",
                  signal.Described().c_str(), samplesPerSecond, bytesPerSecond / 1e6,
                  bytesPerSecond / signal.ByteRate(), toFloor, floor.SamplesPerSecond, toMemcpy,
                  copy.BytesPerSecond / 1e6, sampleUs, floorUs, generatorUs, withGeneratorUs,
                  sampleUs - withGeneratorUs, toFloorWithGenerator));
}

}  // namespace

JsonObject FormatJson(const TestSignalSettings& signal) {
    return JsonObject()
        .Count("sample_rate", signal.SampleRate)
        .Count("channels", signal.Channels)
        .Count("bits_per_sample", signal.BitsPerSample);
}

void MeasureThroughput(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings standard;
    MeasureThroughputAt(standard, sizes, report);
    TestSignalSettings wide;
    wide.Channels = 8;
    wide.BitsPerSample = 32;
    MeasureThroughputAt(wide, sizes, report);
}

namespace {

// Polls the pin's own flag: the worker is inside the device's WaitForData.
bool WaitUntilWaitingInDevice(const CHalcyraStream& pin) {
    for (DWORD waited = 0; waited < kHangGuardMs; ++waited) {
        if (pin.WaitingForData) return true;
        Sleep(1);
    }
    return false;
}

}  // namespace

void MeasureStartStop(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    signal.Paced = true;
    signal.PeriodMs = PeriodMs;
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
        counter.ArmNextSample();
        const INT64 pausing = PerformanceTimeNow();
        hr = control->Pause();
        if (FAILED(hr)) return report.Fail("start_stop", "pausing the graph", hr);
        INT64 arrival = 0;
        if (!counter.WaitForArmedSample(kHangGuardMs, &arrival)) {
            return report.Fail("start_stop", "waiting for the first sample", TimedOut);
        }
        starts.push_back(MillisecondsOf(arrival - pausing));
        if (!WaitUntilWaitingInDevice(pin)) return report.Fail("start_stop", "waiting for the device wait", TimedOut);
        const INT64 stopping = PerformanceTimeNow();
        hr = control->Stop();
        if (FAILED(hr)) return report.Fail("start_stop", "stopping the graph", hr);
        stops.push_back(MillisecondsOf(PerformanceTimeNow() - stopping));
    }
    std::vector<double> roundTrips;
    hr = MeasureRequestRoundTrip(static_cast<size_t>(sizes.StartStopCycles), &roundTrips);
    if (FAILED(hr)) return report.Fail("start_stop", "measuring the platform's request round trip", hr);
    std::vector<double> threadEnds;
    hr = MeasureThreadEnd(static_cast<size_t>(sizes.StartStopCycles), &threadEnds);
    if (FAILED(hr)) return report.Fail("start_stop", "measuring the platform's thread end", hr);
    const Distribution start = Describe(starts);
    const Distribution stop = Describe(stops);
    const Distribution roundTrip = Describe(roundTrips);
    const Distribution threadEnd = Describe(threadEnds);
    // What Stop waits for of the platform: the worker's two requests and its end.
    const double platformPart = 2 * roundTrip.Median + threadEnd.Median;
    const double stopToPlatform = platformPart > 0 ? stop.Median / platformPart : 0;
    report.Add(JsonObject()
                   .Text("figure", "start_stop")
                   .Text("filter", rig.FilterDescription())
                   .Text("signal", signal.Described())
                   .Count("cycles", static_cast<long long>(start.Count))
                   .Object("pause_to_first_sample", DistributionJson(start))
                   .Object("stop_while_waiting_in_device", DistributionJson(stop))
                   .Object("platform_request_round_trip",
                           DistributionJson(roundTrip).Text("what", "a request to a thread asleep on an event and "
                                                                    "its answer through a second event"))
                   .Object("platform_thread_end",
                           DistributionJson(threadEnd).Text("what", "a thread asleep on an event, from the signal "
                                                                    "until its join returns"))
                   .Number("stop_median_ratio_to_two_round_trips_and_a_thread_end", stopToPlatform),
               Formatted("start and stop (%u cycles, through the graph): Pause to the first sample median %.3f ms, "
                         "maximum %.3f ms; Stop while the worker waits in the device median %.3f ms, maximum %.3f ms, "
                         "%.2f of what the platform takes for its two requests to the worker and the worker's end "
                         "(round trip median %.3f ms, thread end median %.3f ms)",
                         static_cast<unsigned>(start.Count), start.Median, start.Maximum, stop.Median,
                         stop.Maximum, stopToPlatform, roundTrip.Median, threadEnd.Median));
}

void MeasureCpu(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    signal.Paced = true;
    DeliveryCounter counter;
    CaptureRig rig;
    std::string step;
    HRESULT hr = StartCounting(rig, {FilterOrigin::Module, signal}, counter, &step);
    if (FAILED(hr)) return report.Fail("cpu", step, hr);
    const double cpuBefore = ProcessCpuSeconds();
    const DeliveryTotals first = counter.Read();
    SleepSeconds(sizes.CpuSeconds);
    const double cpuAfter = ProcessCpuSeconds();
    const DeliveryTotals last = counter.Read();
    hr = rig.Control()->Stop();
    if (FAILED(hr)) return report.Fail("cpu", "stopping the graph", hr);

    const double cpuSeconds = cpuAfter - cpuBefore;
    const double wallSeconds = SecondsOf(last.Time - first.Time);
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

namespace {

constexpr int DuringSnapshots = 4;

std::string Megabytes(ULONGLONG bytes) { return Formatted("%.1f MB", static_cast<double>(bytes) / 1e6); }

}  // namespace

void MeasureMemory(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    // One graph for all of it: the runtime's graph keeps an event handle for every graph
    // it made, which is not the filter's to count.
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.put_void());
    if (FAILED(hr)) return report.Fail("memory", "creating the graph", hr);
    std::string step;
    // A short run first: what the runtime and the device library create once, at their
    // first use, is in place before the counts begin.
    {
        DeliveryCounter counter;
        CaptureRig rig;
        hr = StartCounting(rig, {FilterOrigin::Module, signal, nullptr, graph.get()}, counter, &step);
        if (FAILED(hr)) return report.Fail("memory", step, hr);
    }
    CoFreeUnusedLibrariesEx(0, 0);
    const ProcessSnapshot before = TakeProcessSnapshot();
    std::vector<ProcessSnapshot> during;
    std::string filter;
    DeliveryTotals last;
    {
        DeliveryCounter counter;
        CaptureRig rig;
        hr = StartCounting(rig, {FilterOrigin::Module, signal, nullptr, graph.get()}, counter, &step);
        if (FAILED(hr)) return report.Fail("memory", step, hr);
        for (int i = 0; i < DuringSnapshots; ++i) {
            SleepSeconds(sizes.MemorySeconds / DuringSnapshots);
            during.push_back(TakeProcessSnapshot());
        }
        last = counter.Read();
        hr = rig.Control()->Stop();
        if (FAILED(hr)) return report.Fail("memory", "stopping the graph", hr);
        filter = rig.FilterDescription();
    }
    CoFreeUnusedLibrariesEx(0, 0);
    const ProcessSnapshot after = TakeProcessSnapshot();

    std::vector<JsonObject> duringJson;
    for (const ProcessSnapshot& snapshot : during) duringJson.push_back(SnapshotJson(snapshot));
    const ProcessSnapshot& end = during.back();
    const double audioSeconds = static_cast<double>(last.Bytes) / signal.ByteRate();
    report.Add(JsonObject()
                   .Text("figure", "memory")
                   .Text("filter", filter)
                   .Text("signal", signal.Described())
                   .Text("before_is", "after a short first run, in the same graph")
                   .Number("audio_seconds", audioSeconds)
                   .Count("samples", static_cast<long long>(last.Samples))
                   .Object("before", SnapshotJson(before))
                   .Objects("during", duringJson)
                   .Object("after", SnapshotJson(after)),
               Formatted("memory (unpaced capture, %.0f s of audio): private %s before, %s at the end of the capture, "
                         "%s after; working set %s, %s, %s; handles %d, %d, %d; threads %d, %d, %d",
                         audioSeconds, Megabytes(before.PrivateBytes).c_str(), Megabytes(end.PrivateBytes).c_str(),
                         Megabytes(after.PrivateBytes).c_str(), Megabytes(before.WorkingSetBytes).c_str(),
                         Megabytes(end.WorkingSetBytes).c_str(), Megabytes(after.WorkingSetBytes).c_str(),
                         before.Handles, end.Handles, after.Handles, before.Threads, end.Threads, after.Threads));
}
