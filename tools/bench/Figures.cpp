/*
 * Measures what the capture filter delivers, how fast it starts and stops, what backlog a host
 * receives and what memory it takes, mostly beside a platform reference. Each figure builds a
 * CaptureRig with a DeliveryCounter as its observer, runs the graph, reads times or totals from
 * the counter and hands JSON and a summary line to the report. The counter is declared before its
 * rig so that it outlives it, and is armed before the graph starts. The first failure ends a
 * figure with the name of the step it reached.
 */
#include "Figures.h"

#include "CaptureRig.h"
#include "ComPtr.h"
#include "DeliveryCounter.h"
#include "Distribution.h"
#include "EndpointClientReference.h"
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
// A wait on the counter says only whether the sample came, so a wait that ran out needs a code of
// its own for the report.
const HRESULT TimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// Runs the built graph and waits for the first sample to reach the sink; with
// milliseconds, how long that took from the call of Run.
HRESULT RunUntilFirstSample(CaptureRig& rig, DeliveryCounter& counter, std::string* step,
                            double* milliseconds = nullptr) {
    // Armed before Run: the worker may deliver its first sample before Run has returned, and
    // arming after that would catch a later one.
    counter.ArmNextSample();
    *step = "running the graph";
    const INT64 running = PerformanceTimeNow();
    // The step is written before the call it names, so that a return from the middle already tells
    // the caller what failed.
    RETURN_IF_FAILED(rig.Control()->Run());
    *step = "waiting for the first sample";
    INT64 arrival = 0;
    if (!counter.WaitForArmedSample(kHangGuardMs, &arrival)) return TimedOut;
    // The span ends at the arrival that the counter reports, not when this thread comes back from
    // its wait.
    if (milliseconds != nullptr) *milliseconds = MillisecondsOf(arrival - running);
    return S_OK;
}

// Builds the rig with the counter as its observer, runs the graph and waits for the
// first sample to reach the sink. On failure, step names what failed.
HRESULT StartCounting(CaptureRig& rig, RigSetup setup, DeliveryCounter& counter, std::string* step) {
    // The setup is a copy, so the caller's stays as it was. This also replaces the null observer
    // that MeasureMemory passes.
    setup.Observer = &counter;
    RETURN_IF_FAILED(rig.Build(setup, step));
    return RunUntilFirstSample(rig, counter, step);
}

// Parts of a millisecond are cut: 0.0125 s sleeps for 12 ms. Rates are therefore worked out from
// clock readings and not from the seconds asked for.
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

// 20000 samples per second are 50 us each. A rate of 0 gives infinity, which JsonObject writes as
// null.
double MicrosecondsPer(double perSecond) { return 1e6 / perSecond; }

// The filter and its references take turns, so that a change of the machine's load
// falls on all of them, and every turn's figure is kept: the median says what is
// typical, the spread how far one turn says anything.
constexpr int ThroughputRounds = 10;

// Samples per second over the turns.
struct Turns {
    // Both lists get one entry per turn, in the same order.
    std::vector<double> SamplesPerSecond;
    std::vector<double> BytesPerSecond;

    void Add(const ReferenceRate& rate) {
        SamplesPerSecond.push_back(rate.SamplesPerSecond);
        BytesPerSecond.push_back(rate.BytesPerSecond);
    }
    Distribution Samples() const { return Describe(SamplesPerSecond); }
    // This median is taken on its own, so it may come from another turn than the median of the
    // samples. With ten turns it is the fifth lowest.
    double MedianBytes() const { return Describe(BytesPerSecond).Median; }
};

// These are rates, so they do not go through DistributionJson, whose member names say
// milliseconds.
JsonObject TurnsJson(const Distribution& turns) {
    return JsonObject()
        .Number("median", turns.Median)
        .Number("lowest", turns.Minimum)
        .Number("highest", turns.Maximum);
}

// A ratio to a floor above 1 says only that the turns scatter more than the filter
// costs.
std::string RatioVerdict(double ratio, const Distribution& measured, const Distribution& floor) {
    if (ratio > 1) return "within noise (above the floor)";
    // The ratio is at most 1 here. Turns of 80 to 95 against a floor of 90 to 110 overlap, since
    // the best, 95, reaches the floor's worst, 90; turns of 80 to 88 do not, and count as
    // measured.
    if (measured.Maximum >= floor.Minimum) return "within noise (the turns' spreads overlap)";
    // MeasureThroughputAt compares the verdict with this exact word to choose its summary, so the
    // two must change together.
    return "measured";
}

// Runs the built graph, lets it warm up, counts for the given seconds and stops it.
HRESULT MeasureDelivery(CaptureRig& rig, DeliveryCounter& counter, double seconds, ReferenceRate* rate,
                        std::string* step) {
    // The graph starts anew in each turn. Its start and the warm-up stay outside the count, which
    // begins at the first reading below.
    RETURN_IF_FAILED(RunUntilFirstSample(rig, counter, step));
    SleepSeconds(WarmUpSeconds);
    const DeliveryTotals first = counter.Read();
    SleepSeconds(seconds);
    const DeliveryTotals last = counter.Read();
    *step = "stopping the graph";
    // Stopped before the references take their turns, so that the filter's worker does not compete
    // with them for the processor. The rig stays built for the next round.
    RETURN_IF_FAILED(rig.Control()->Stop());
    // Divided by the time between the two readings, since Sleep can run over: 1030 samples in
    // 0.103 s are 10000 per second, where the 0.1 s asked for would give 10300.
    const double measured = SecondsOf(last.Time - first.Time);
    rate->SamplesPerSecond = static_cast<double>(last.Samples - first.Samples) / measured;
    rate->BytesPerSecond = static_cast<double>(last.Bytes - first.Bytes) / measured;
    return S_OK;
}

// A loop that takes turns with the filter. Measure runs it for the seconds given and fills in the
// rate, Step is what the report names if that fails, and Kept gathers the turns.
struct Reference {
    const char* Step;
    std::function<HRESULT(double seconds, ReferenceRate* rate)> Measure;
    Turns Kept;
};

void MeasureThroughputAt(const TestSignalSettings& signal, const RunSizes& sizes, FigureReport& report) {
    // The filter and the three references each get a slice in every round, so the figure takes
    // about four times ThroughputSeconds, plus a warm-up of 0.2 s per round and one slice for
    // memcpy. With 5 s, a slice is 0.5 s.
    const double slice = sizes.ThroughputSeconds / ThroughputRounds;
    DeliveryCounter counter;
    CaptureRig rig;
    std::string step;
    HRESULT hr = rig.Build({FilterOrigin::Module, signal, &counter}, &step);
    // Fail returns nothing, so returning its call just ends the figure. Rounds already done are
    // dropped and not reported in part.
    if (FAILED(hr)) return report.Fail("throughput", step, hr);
    // Read from the built rig, so that the references work with the same number, size and
    // alignment of buffers as the filter and the rates compare like with like.
    const ALLOCATOR_PROPERTIES properties = rig.Properties();
    // The results are picked out by index below: 0 is the floor, 1 the generator alone, 2 the
    // floor with the generator. A new entry belongs at the end.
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
    Turns delivered;
    for (int round = 0; round < ThroughputRounds; ++round) {
        ReferenceRate rate;
        // The same rig and counter serve every round; the counter's totals run on, and
        // MeasureDelivery takes differences.
        hr = MeasureDelivery(rig, counter, slice, &rate, &step);
        if (FAILED(hr)) return report.Fail("throughput", step, hr);
        delivered.Add(rate);
        for (Reference& reference : references) {
            hr = reference.Measure(slice, &rate);
            if (FAILED(hr)) return report.Fail("throughput", reference.Step, hr);
            reference.Kept.Add(rate);
        }
    }
    // Measured once, after the rounds, so it has no spread and its ratio gets no verdict.
    const ReferenceRate copy = MeasureMemcpy(properties, slice);

    const Distribution turns = delivered.Samples();
    const Distribution floor = references[0].Kept.Samples();
    const Distribution generator = references[1].Kept.Samples();
    const Distribution withGenerator = references[2].Kept.Samples();
    const double samplesPerSecond = turns.Median;
    const double bytesPerSecond = delivered.MedianBytes();
    const double floorBytes = references[0].Kept.MedianBytes();
    // The bare floor moves buffers without making any audio, so this ratio holds the generator's
    // cost as well as the filter's.
    const double toFloor = samplesPerSecond / floor.Median;
    const double toMemcpy = bytesPerSecond / copy.BytesPerSecond;
    const double sampleUs = MicrosecondsPer(samplesPerSecond);
    const double floorUs = MicrosecondsPer(floor.Median);
    const double generatorUs = MicrosecondsPer(generator.Median);
    const double withGeneratorUs = MicrosecondsPer(withGenerator.Median);
    // Here the reference fills its buffers from the same generator, so what is left is the
    // filter's own part. With 20000 samples per second delivered and 25000 from the reference, the
    // ratio is 0.8 and the share 50 - 40 = 10 us per sample.
    const double toFloorWithGenerator = samplesPerSecond / withGenerator.Median;
    const std::string floorVerdict = RatioVerdict(toFloor, turns, floor);
    const std::string withGeneratorVerdict = RatioVerdict(toFloorWithGenerator, turns, withGenerator);
    // Changes only the wording of the summary. The JSON gives the share in either case with its
    // verdict beside it, as the share can be negative when the ratio is above 1.
    const bool shareMeasured = withGeneratorVerdict == "measured";
    // The inner Formatted strings are temporaries that last until this whole statement ends, so
    // their c_str pointers still hold while the outer Formatted reads them. Moving them into a
    // narrower scope would break that. Megabytes are 1e6 bytes here.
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
            .Object("samples_per_second_turns", TurnsJson(turns))
            .Object("floor_samples_per_second_turns", TurnsJson(floor))
            .Object("generator_samples_per_second_turns", TurnsJson(generator))
            .Object("floor_with_generator_samples_per_second_turns", TurnsJson(withGenerator))
            .Number("samples_per_second", samplesPerSecond)
            .Number("bytes_per_second", bytesPerSecond)
            .Number("audio_seconds_per_second", bytesPerSecond / signal.ByteRate())
            .Number("floor_samples_per_second", floor.Median)
            .Number("floor_bytes_per_second", floorBytes)
            .Number("memcpy_bytes_per_second", copy.BytesPerSecond)
            .Number("samples_ratio_to_floor", toFloor)
            .Text("samples_ratio_to_floor_is", floorVerdict)
            .Number("bytes_ratio_to_floor", bytesPerSecond / floorBytes)
            .Number("bytes_ratio_to_memcpy", toMemcpy)
            .Object("per_sample_us", JsonObject()
                                         .Number("delivered", sampleUs)
                                         .Number("floor", floorUs)
                                         .Number("generator_alone", generatorUs)
                                         .Number("floor_with_generator", withGeneratorUs)
                                         .Number("filter_share", sampleUs - withGeneratorUs)
                                         .Text("filter_share_is", withGeneratorVerdict))
            .Number("samples_ratio_to_floor_with_generator", toFloorWithGenerator)
            .Text("samples_ratio_to_floor_with_generator_is", withGeneratorVerdict),
        Formatted("throughput %s, medians of %d turns: %.0f samples/s (turns %.0f to %.0f), %.1f MB/s (%.0fx real "
                  "time); %.2f of the platform floor (%.0f samples/s, turns %.0f to %.0f): %s; %.5f of memcpy "
                  "(%.0f MB/s); per sample %.1f us: the floor %.1f, the generator alone %.1f, the floor filling "
                  "from the generator %.1f, %s",
                  signal.Described().c_str(), ThroughputRounds, samplesPerSecond, turns.Minimum, turns.Maximum,
                  bytesPerSecond / 1e6, bytesPerSecond / signal.ByteRate(), toFloor, floor.Median, floor.Minimum,
                  floor.Maximum, floorVerdict.c_str(), toMemcpy, copy.BytesPerSecond / 1e6, sampleUs, floorUs,
                  generatorUs, withGeneratorUs,
                  shareMeasured ? Formatted("so the filter's share %.1f us (%.2f of the floor with the generator)",
                                            sampleUs - withGeneratorUs, toFloorWithGenerator)
                                          .c_str()
                                : Formatted("so the filter's share is within noise (%.2f of the floor with the "
                                            "generator, %s)",
                                            toFloorWithGenerator, withGeneratorVerdict.c_str())
                                      .c_str()));
}

}  // namespace

JsonObject FormatJson(const TestSignalSettings& signal) {
    return JsonObject()
        .Count("sample_rate", signal.SampleRate)
        .Count("channels", signal.Channels)
        .Count("bits_per_sample", signal.BitsPerSample);
}

// Two reports under the same figure name, told apart by their format: the default settings, then 8
// channels of 32 bits, 32 bytes per frame, which shows how the cost moves with the amount of data.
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
    // The limit counts polls and not time, so on a machine where Sleep(1) takes longer than a
    // millisecond the guard lasts longer too.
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
    // Linked, because the figure needs the pin object itself: its WaitingForData flag tells when
    // the worker is waiting in the device.
    HRESULT hr = rig.Build({FilterOrigin::Linked, signal, &counter}, &step);
    if (FAILED(hr)) return report.Fail("start_stop", step, hr);
    IMediaControl* control = rig.Control();
    const CHalcyraStream& pin = *rig.LinkedPin();
    std::vector<double> starts;
    std::vector<double> stops;
    for (int cycle = 0; cycle < sizes.StartStopCycles; ++cycle) {
        // Two periods stopped: the device has data ready when the filter starts.
        Sleep(2 * PeriodMs);
        // Armed again in each cycle and before Pause, as the worker may deliver while Pause is
        // still under way.
        counter.ArmNextSample();
        const INT64 pausing = PerformanceTimeNow();
        // Pause is enough to bring the first sample to the sink, so the graph is never put into
        // the running state here. The time includes the Pause call itself.
        hr = control->Pause();
        if (FAILED(hr)) return report.Fail("start_stop", "pausing the graph", hr);
        INT64 arrival = 0;
        if (!counter.WaitForArmedSample(kHangGuardMs, &arrival)) {
            return report.Fail("start_stop", "waiting for the first sample", TimedOut);
        }
        starts.push_back(MillisecondsOf(arrival - pausing));
        // Stop is timed only after the worker was seen waiting in the device, so that the figure
        // covers waking it from there and not the rest of a delivery.
        if (!WaitUntilWaitingInDevice(pin)) return report.Fail("start_stop", "waiting for the device wait", TimedOut);
        const INT64 stopping = PerformanceTimeNow();
        hr = control->Stop();
        if (FAILED(hr)) return report.Fail("start_stop", "stopping the graph", hr);
        // The span ends when Stop returns, after all that Stop itself waits for.
        stops.push_back(MillisecondsOf(PerformanceTimeNow() - stopping));
    }
    std::vector<double> roundTrips;
    // The references run after the last Stop, with as many cycles as the filter had, so their
    // distributions rest on the same count.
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
    // With a round trip of 0.03 ms and a thread end of 0.04 ms the platform's part is 0.10 ms, and
    // a Stop of 0.15 ms gives 1.5. If both medians are 0, the ratio is given as 0 instead of
    // dividing by it.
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

namespace {

// How long the device runs before the graph does, and how long after Run the received
// audio is counted: long enough for a backlog to arrive, short against the buffer.
constexpr DWORD BacklogHeldMs = 200;
// The text in MeasureBacklog that describes the figure spells this out as 100 ms, so it has to
// change along with the constant.
constexpr DWORD BacklogLookMs = 100;

// Runs the built graph; the audio that reached the sink within BacklogLookMs, less the
// time since Run: what the device held at Run, less at most a period not yet due.
HRESULT ReceivedAhead(CaptureRig& rig, const DeliveryCounter& counter, double byteRate, double* aheadMs) {
    // The counter keeps its totals from one run to the next, so what this run brought is the
    // difference from here.
    const DeliveryTotals before = counter.Read();
    // The clock is read before Run, so the time that Run takes counts as elapsed and is not
    // mistaken for backlog.
    const INT64 running = PerformanceTimeNow();
    RETURN_IF_FAILED(rig.Control()->Run());
    Sleep(BacklogLookMs);
    // At 192000 bytes per second, 57600 bytes are 300 ms of audio; received 101 ms after Run, they
    // put the sink 199 ms ahead. With nothing held the result can fall below 0, by the period not
    // yet due. The graph is left running for the caller to stop.
    const DeliveryTotals after = counter.Read();
    *aheadMs = static_cast<double>(after.Bytes - before.Bytes) / byteRate * 1000 - MillisecondsOf(after.Time - running);
    return S_OK;
}

}  // namespace

// Looks at the backlog twice in each cycle: at the first Run after the device was attached, and at
// a second Run of the same graph after a Stop. The two are kept apart, as the device may hold a
// different amount in each case.
void MeasureBacklog(const RunSizes& sizes, FigureReport& report) {
    TestSignalSettings signal;
    signal.Paced = true;
    signal.PeriodMs = PeriodMs;
    std::vector<double> afterAttach;
    std::vector<double> afterStop;
    std::string filter;
    for (int cycle = 0; cycle < sizes.StartCycles; ++cycle) {
        // A new filter each time: its device runs from AttachDevice on.
        DeliveryCounter counter;
        CaptureRig rig;
        std::string step;
        HRESULT hr = rig.Build({FilterOrigin::Linked, signal, &counter}, &step);
        if (FAILED(hr)) return report.Fail("backlog", step, hr);
        // Copied out, because the rig ends with the cycle and the report is written after the
        // loop.
        filter = rig.FilterDescription();
        // A device that kept everything from this wait would show about 200 ms, or 20 periods of
        // 10 ms; one that kept nothing, about 0.
        Sleep(BacklogHeldMs);
        double ahead = 0;
        hr = ReceivedAhead(rig, counter, signal.ByteRate(), &ahead);
        if (FAILED(hr)) return report.Fail("backlog", "running the graph after attaching", hr);
        afterAttach.push_back(ahead);
        hr = rig.Control()->Stop();
        if (FAILED(hr)) return report.Fail("backlog", "stopping the graph", hr);
        // The same wait with the graph stopped, so that both cases had equal time to build up a
        // backlog.
        Sleep(BacklogHeldMs);
        hr = ReceivedAhead(rig, counter, signal.ByteRate(), &ahead);
        if (FAILED(hr)) return report.Fail("backlog", "running the graph after Stop", hr);
        afterStop.push_back(ahead);
    }
    const Distribution attach = Describe(afterAttach);
    const Distribution stop = Describe(afterStop);
    const char* what = "the audio received within the first 100 ms after Run less the time since Run: what the "
                       "device held, less at most one period not yet due";
    report.Add(JsonObject()
                   .Text("figure", "backlog")
                   .Text("filter", filter)
                   .Text("signal", signal.Described())
                   .Count("period_ms", PeriodMs)
                   .Count("held_ms", BacklogHeldMs)
                   .Object("after_attach_then_run", DistributionJson(attach).Text("what", what))
                   .Object("after_stop_then_run", DistributionJson(stop).Text("what", what))
                   .Number("after_attach_median_periods", attach.Median / PeriodMs)
                   .Number("after_stop_median_periods", stop.Median / PeriodMs),
               Formatted("backlog a host receives (capture filter, paced test signal, %u ms periods, the device "
                         "running %u ms before Run; audio received ahead of the time since Run): after "
                         "attach-then-run median %.1f ms (%.1f periods), max %.1f ms; after Stop-then-Run median "
                         "%.1f ms (%.1f periods), max %.1f ms",
                         static_cast<unsigned>(PeriodMs), static_cast<unsigned>(BacklogHeldMs), attach.Median,
                         attach.Median / PeriodMs, attach.Maximum, stop.Median, stop.Median / PeriodMs, stop.Maximum));
}

namespace {

// Run to the first whole sample through the capture-device class, its device opened at
// each Pause, with a buffer suggestion of suggestedMs (0: the pin's own buffer), and
// the Stop after it, which closes the device.
HRESULT MeasureClassRuns(const RunSizes& sizes, UINT32 suggestedMs, std::vector<double>* runs,
                         std::vector<double>* stops, std::string* step) {
    DeliveryCounter counter;
    CaptureRig rig;
    RigSetup setup{FilterOrigin::Linked, TestSignalSettings(), &counter};
    setup.OpenValue = VN_SOURCE_DEFAULT_DEVICE;
    setup.CaptureDeviceClass = true;
    setup.SuggestedBufferMs = suggestedMs;
    // Codes are passed on unchanged from here and from the runs below: MeasureDeviceClassStart
    // tells a missing endpoint from a real failure by them.
    RETURN_IF_FAILED(rig.Build(setup, step));
    for (int cycle = 0; cycle < sizes.StartCycles; ++cycle) {
        double milliseconds = 0;
        // Run on the stopped graph goes through Pause, so the time includes opening the device.
        RETURN_IF_FAILED(RunUntilFirstSample(rig, counter, step, &milliseconds));
        runs->push_back(milliseconds);
        *step = "stopping the graph";
        const INT64 stopping = PerformanceTimeNow();
        RETURN_IF_FAILED(rig.Control()->Stop());
        // Added to what the caller's lists already hold; they are not cleared here.
        stops->push_back(MillisecondsOf(PerformanceTimeNow() - stopping));
        // Stopped a while, as a host between two recordings.
        Sleep(50);
    }
    return S_OK;
}

}  // namespace

void MeasureDeviceClassStart(const RunSizes& sizes, FigureReport& report) {
    // The pin's own buffer is a twentieth of a second, and a sample is delivered whole:
    // its first waits for that much audio. A host that wants the first sample sooner
    // suggests a buffer of one device period.
    constexpr UINT32 kOwnBufferMs = 50;
    std::vector<double> own;
    std::vector<double> onePeriod;
    // Both calls below add to this one list, so the Stop figure rests on twice as many cycles as
    // each of the start figures.
    std::vector<double> stops;
    std::string step;
    // A suggestion of 0 leaves the pin's buffer as it is. kOwnBufferMs is not passed on: it only
    // labels the result, so it must follow the size that the pin uses.
    HRESULT hr = MeasureClassRuns(sizes, 0, &own, &stops, &step);
    // Only the first call can lead to a Skip. Once it has succeeded there was an endpoint, so the
    // same code from a later step counts as a failure.
    if (hr == VFW_E_NO_CAPTURE_HARDWARE) {
        return report.Skip("start_device_class", "no capture endpoint opened (scripts/audio-server starts one)", hr);
    }
    // Runs only if the first call succeeded, so that hr and step still describe the first failure
    // and one check serves both.
    if (SUCCEEDED(hr)) hr = MeasureClassRuns(sizes, PeriodMs, &onePeriod, &stops, &step);
    if (FAILED(hr)) return report.Fail("start_device_class", step, hr);
    ClientStarts starts;
    // Opens new streams of its own on the same default endpoint, after the filter's runs are over,
    // so the two do not share the device.
    hr = MeasureClientStarts(static_cast<size_t>(sizes.StartCycles), &starts);
    if (FAILED(hr)) return report.Fail("start_device_class", "starting the bare endpoint client", hr);
    const Distribution ownRun = Describe(own);
    const Distribution shortRun = Describe(onePeriod);
    const Distribution start = Describe(starts.FromStart);
    const Distribution open = Describe(starts.FromOpen);
    const Distribution stop = Describe(stops);
    const char* what = "from IMediaControl::Run on a stopped graph to the sink's Receive of the first sample";
    // The two differences set Run, which includes opening the device, against the client's Start
    // alone. With 62 ms for the pin's own buffer and 12 ms for the client, the difference is 50
    // ms. The client's time from its opening is reported beside them.
    report.Add(JsonObject()
                   .Text("figure", "start_device_class")
                   .Text("filter", "the capture-device class, linked into the benchmark")
                   .Text("source", "the default capture endpoint, opened by the pin at Pause")
                   .Object("run_to_first_sample_own_buffer",
                           DistributionJson(ownRun).Text("what", what).Count("buffer_ms", kOwnBufferMs))
                   .Object("run_to_first_sample_one_period_suggested",
                           DistributionJson(shortRun).Text("what", what).Count("buffer_ms", PeriodMs))
                   .Object("bare_client_start_to_first_packet",
                           DistributionJson(start).Text("what", "from IAudioClient::Start of a new stream to the "
                                                                "GetBuffer of its first packet"))
                   .Object("bare_client_open_to_first_packet",
                           DistributionJson(open).Text("what", "from the endpoint's lookup, through Initialize and "
                                                               "Start, to the GetBuffer of the first packet"))
                   .Object("stop_after_the_first_sample",
                           DistributionJson(stop).Text("what", "IMediaControl::Stop once the first sample has "
                                                               "arrived, which closes the pin's device"))
                   .Number("one_period_median_over_bare_client_start_ms", shortRun.Median - start.Median)
                   .Number("own_buffer_median_over_bare_client_start_ms", ownRun.Median - start.Median),
               Formatted("start through the capture-device class from the default endpoint (%u cycles each, the "
                         "device opened at each Pause): Run to the first whole sample median %.2f ms, max %.2f ms "
                         "with a %u ms buffer suggested, %.2f ms, max %.2f ms with the pin's own %u ms; a new bare "
                         "client's Start to its first packet median %.2f ms, max %.2f ms (%.2f ms from its "
                         "opening); with one period suggested Run takes %.2f ms more than Start; Stop, which "
                         "closes the device, median %.2f ms, max %.2f ms",
                         static_cast<unsigned>(shortRun.Count), shortRun.Median, shortRun.Maximum,
                         static_cast<unsigned>(PeriodMs), ownRun.Median, ownRun.Maximum,
                         static_cast<unsigned>(kOwnBufferMs), start.Median, start.Maximum, open.Median,
                         shortRun.Median - start.Median, stop.Median, stop.Maximum));
}

namespace {

// With MemorySeconds at 20, a snapshot is taken every 5 s. It must stay above 0, since the last
// snapshot stands for the end of the capture.
constexpr int DuringSnapshots = 4;

std::string Megabytes(ULONGLONG bytes) { return Formatted("%.1f MB", static_cast<double>(bytes) / 1e6); }

}  // namespace

// Compares the process before, during and after one unpaced capture. Growth from one snapshot to
// the next during the run shows what builds up with the audio delivered; a difference between
// before and after shows what the finished run leaves behind.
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
        // The graph is handed in, so this rig and the next use the same one. The observer is null
        // here because StartCounting sets it.
        hr = StartCounting(rig, {FilterOrigin::Module, signal, nullptr, graph.get()}, counter, &step);
        if (FAILED(hr)) return report.Fail("memory", step, hr);
    }
    // The delay of 0 asks COM to unload unused libraries now and not after its usual wait. Done
    // before both outer snapshots, so that they are taken in like conditions.
    CoFreeUnusedLibrariesEx(0, 0);
    const ProcessSnapshot before = TakeProcessSnapshot();
    std::vector<ProcessSnapshot> during;
    std::string filter;
    DeliveryTotals last;
    {
        // The inner scope ends the rig and the counter before the last snapshot; without it, their
        // memory and handles would count as left behind.
        DeliveryCounter counter;
        CaptureRig rig;
        hr = StartCounting(rig, {FilterOrigin::Module, signal, nullptr, graph.get()}, counter, &step);
        if (FAILED(hr)) return report.Fail("memory", step, hr);
        for (int i = 0; i < DuringSnapshots; ++i) {
            SleepSeconds(sizes.MemorySeconds / DuringSnapshots);
            // Taken while the graph runs, so the filter's worker and buffers are in these counts.
            during.push_back(TakeProcessSnapshot());
        }
        // Read before Stop, so the totals belong to about the same moment as the last snapshot.
        last = counter.Read();
        hr = rig.Control()->Stop();
        if (FAILED(hr)) return report.Fail("memory", "stopping the graph", hr);
        filter = rig.FilterDescription();
    }
    CoFreeUnusedLibrariesEx(0, 0);
    const ProcessSnapshot after = TakeProcessSnapshot();

    std::vector<JsonObject> duringJson;
    for (const ProcessSnapshot& snapshot : during) duringJson.push_back(SnapshotJson(snapshot));
    // The list is full by now and no longer changes, so the reference stays good until the report
    // is written.
    const ProcessSnapshot& end = during.back();
    // Audio time, not clock time: the signal is unpaced, so 192000000 bytes at 192000 bytes per
    // second are 1000 s of audio however short the run was.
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
