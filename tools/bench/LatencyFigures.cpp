// The latency figures and the scale figure, each measured with a group of captures.
#include "Figures.h"

#include "CaptureGroup.h"
#include "Distribution.h"
#include "EndpointClientReference.h"
#include "Results.h"
#include "ThreadReferences.h"
#include "TimerLoopReference.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// Runs paced or device-fed captures in CaptureGroup objects and turns what each capture's recorder
// kept into three latency distributions, which go to the plot data and into JSON figures with a
// summary line. The two latency functions pass their routes to MeasureOneLatency, which builds,
// runs and writes, then calls back for the members that differ by route. MeasureScale drives
// MeasureScaleRun in alternating windows and combines their results. Bare references, a timer loop
// or an endpoint client, run while no capture group exists, so their CPU can be set against the
// captures'. PeriodMs ties them together: signal, timer loops and period counts use the same 10
// ms.
constexpr DWORD PeriodMs = 10;
// MeasureScale indexes this by kind and keeps arrays of two beside it. The JSON names and the
// summary text spell out one and sixteen, so a changed count has to be carried into those too.
const size_t ScaleCaptures[] = {1, 16};

// DescribeParts fills these by position, so the order here must stay source, filter, end to end.
struct DescribedParts {
    Distribution Source;
    Distribution Filter;
    Distribution EndToEnd;
};

DescribedParts DescribeParts(const LatencyParts& parts) {
    return {Describe(parts.SourceLateness), Describe(parts.FilterShare), Describe(parts.EndToEnd)};
}

// Text returns a reference to the object it was called on. Returning by value copies the finished
// object out of the chain, so the caller holds nothing that refers to a temporary.
JsonObject PartJson(const Distribution& distribution, const char* from, const char* to) {
    return DistributionJson(distribution).Text("from", from).Text("to", to);
}

// origin: what the source's lateness is counted from.
JsonObject& AddPartsJson(JsonObject& figure, const DescribedParts& parts, const char* origin) {
    // The same text closes the source's part and opens the filter's, so the report shows the two
    // parts meeting at one instant, while end to end spans from the origin to the receive.
    const char* write = "the ring's write (IRecordingPosition WriteTime)";
    const char* receive = "the sink's Receive of the sample holding the last frame";
    return figure.Object("source_lateness", PartJson(parts.Source, origin, write))
        .Object("filter_share", PartJson(parts.Filter, write, receive))
        .Object("end_to_end", PartJson(parts.EndToEnd, origin, receive));
}

// The values are matched to the text by position: three for end to end, two for the source, two
// for the filter. Reordering the sentence means reordering the arguments.
std::string PartsSummary(const DescribedParts& parts) {
    return Formatted("end to end median %.3f ms, p99 %.3f ms (max %.3f); the source's lateness median %.3f ms, "
                     "p99 %.3f ms; the filter's share median %.3f ms, p99 %.3f ms",
                     parts.EndToEnd.Median, parts.EndToEnd.Percentile99, parts.EndToEnd.Maximum, parts.Source.Median,
                     parts.Source.Percentile99, parts.Filter.Median, parts.Filter.Percentile99);
}

// Stops at the first file that fails and returns that error, so files written earlier stay and
// later ones are not attempted.
HRESULT WriteParts(const PlotData& plot, const std::string& prefix, const LatencyParts& parts) {
    HRESULT hr = plot.WriteDistribution(prefix + "_source", parts.SourceLateness);
    if (SUCCEEDED(hr)) hr = plot.WriteDistribution(prefix + "_filter", parts.FilterShare);
    if (SUCCEEDED(hr)) hr = plot.WriteDistribution(prefix + "_end_to_end", parts.EndToEnd);
    return hr;
}

// Settings other than pacing and period keep their defaults. The period must equal the one given
// to the timer loops, or their lateness and CPU would no longer be comparable with a capture's.
TestSignalSettings PacedSignal() {
    TestSignalSettings signal;
    signal.Paced = true;
    signal.PeriodMs = PeriodMs;
    return signal;
}

// The length of the audio in milliseconds: 500 periods give 5000. Callers pass the measured
// periods only, without the warm-up samples.
DWORD ExpectedMs(size_t periods) { return static_cast<DWORD>(periods * PeriodMs); }

// Rounds down to whole periods: 2.5 s gives 250, 0.025 s gives 2, and a window shorter than 10 ms
// gives 0.
size_t PeriodsIn(double seconds) { return static_cast<size_t>(seconds * 1000 / PeriodMs); }

// Wording for the report only; it belongs with LatencyOrigin::PeriodDeadline, which is what
// selects the measurement. PacketOrigin goes with LatencyOrigin::PacketPosition in the same way.
const char* const DeadlineOrigin = "the period's deadline (IRecordingPosition CaptureTime)";
const char* const PacketOrigin =
    "the packet's position stamp from the platform (IRecordingPosition DeviceTime), which this runtime takes when "
    "the packet becomes available: the packet's own length is not in it";

}  // namespace

namespace {

// What one capture's latency figure measures.
struct LatencySetup {
    // Names the figure in the JSON and also in a Skip or Fail, so a route can be recognised
    // whichever way it ends.
    const char* Figure;
    // Its files among the plot data: PREFIX_source, PREFIX_filter, PREFIX_end_to_end.
    const char* PlotPrefix;
    // The paced routes pass PacedSignal here. The device routes pass default settings, which they
    // also report as the format.
    TestSignalSettings Signal;
    DWORD OpenValue;
    // Decides from which instant the recorder counts; OriginText only describes it, so the two
    // must be changed together.
    LatencyOrigin Origin;
    const char* OriginText;
    // Measured periods, to which the warm-up is added when the group is made. Device routes also
    // derive it from 10 ms periods, although their packets may come at another interval.
    size_t Periods;
    // Non-zero: through the capture-device class with this buffer suggested.
    UINT32 SuggestedBufferMs = 0;
};

// Gives the figure's members before its parts, and its summary line up to them.
using LatencyHead = std::function<void(const CaptureGroup& group, const DescribedParts& parts, JsonObject* figure,
                                       std::string* summary)>;

// Calls head at most once, before returning, and only after the run and the plot files have
// succeeded. Callers rely on this: their lambdas capture locals by reference, and
// MeasureDeviceLatency takes the call itself as proof that a route was measured. The group is
// local, so it is destroyed before the next route or reference starts.
void MeasureOneLatency(const LatencySetup& setup, const RunSizes& sizes, const PlotData& plot, FigureReport& report,
                       const LatencyHead& head) {
    CaptureGroup group(1, sizes.LatencyWarmUpSamples + setup.Periods);
    std::string step;
    HRESULT hr = group.Build(setup.Signal, setup.OpenValue, &step, setup.SuggestedBufferMs);
    // This code is itself a failure, so it has to be tested before the general check below;
    // otherwise a machine without an endpoint would be reported as failed instead of skipped.
    if (hr == VFW_E_NO_CAPTURE_HARDWARE) {
        return report.Skip(setup.Figure, "no capture endpoint opened (scripts/audio-server starts one)", hr);
    }
    // A failed Build passes straight through to the next check with its own step text, so one Fail
    // serves both calls.
    if (SUCCEEDED(hr)) hr = group.Run(sizes.LatencyWarmUpSamples, ExpectedMs(setup.Periods), &step);
    if (FAILED(hr)) return report.Fail(setup.Figure, step, hr);

    const LatencyParts parts = group.Recorder(0).Parts(setup.Origin, group.PeriodFrames());
    // Written before the figure is put together: if the plot data fails, the report gets a failure
    // in place of the figure, not both.
    hr = WriteParts(plot, setup.PlotPrefix, parts);
    if (FAILED(hr)) return report.Fail(setup.Figure, "writing the plot data", hr);
    const DescribedParts described = DescribeParts(parts);
    JsonObject figure;
    // JsonObject writes members in the order they are added, so the figure's name and filter come
    // first, then whatever head adds, then the overruns and the three parts.
    figure.Text("figure", setup.Figure).Text("filter", group.FilterDescription());
    std::string summary;
    head(group, described, &figure, &summary);
    figure.Count("overruns", group.Overruns(0));
    AddPartsJson(figure, described, setup.OriginText);
    // The colon is added here, so head must leave its summary without closing punctuation.
    report.Add(figure, summary + ": " + PartsSummary(described));
}

// The bare timer loop's figure: its lateness from each deadline and its CPU.
JsonObject TimerLoopJson(const TimerLoopResult& loop, const Distribution& lateness) {
    // The lateness comes in already described because the caller needs the same distribution for
    // its summary and its differences; the loop supplies only the CPU, registration and priority.
    return JsonObject()
        .Object("lateness", PartJson(lateness, "the deadline", "the loop's wake"))
        .Object("cpu", CpuJson(loop.Cpu, loop.Seconds))
        .Text("pro_audio", loop.Registered ? "registered" : "not registered")
        .Count("thread_priority", loop.Priority);
}

}  // namespace

void MeasureLatency(const RunSizes& sizes, const PlotData& plot, FigureReport& report) {
    // The references first, with nothing of a capture in the process: the capture
    // filter's device runs from AttachDevice until the filter goes, so its feed would
    // run beside them and be counted as theirs.
    std::vector<double> wakes;
    const HRESULT woken = MeasureThreadWake(sizes.WakeRounds, PeriodMs, &wakes);
    // After a failure an empty set is described, so wakes gathered before the error do not count.
    // The ratio to the wake time is later formed only when the median is above zero.
    const Distribution wake = Describe(SUCCEEDED(woken) ? wakes : std::vector<double>());
    // The loop as the pacing thread runs, then without the scheduler's class, then
    // handing a sample of the platform's allocator on at each wake, which the capture
    // filter's peer gives it here. A loop that cannot run leaves an empty result.
    const TestSignalSettings signal = PacedSignal();
    TimerLoopResult loop;
    RunTimerLoop(sizes.WindowSeconds, PeriodMs, true, &loop);
    TimerLoopResult plain;
    RunTimerLoop(sizes.WindowSeconds, PeriodMs, false, &plain);
    TimerLoopResult handing;
    // Rate and frame size come from the capture's own signal, so the sample this loop fills each
    // period matches the audio format that the captures deliver.
    RunTimerLoop(sizes.WindowSeconds, PeriodMs, true, &handing, {signal.SampleRate, signal.FrameBytes()});
    // A failure here does not end the function. The code is kept in hr, and each route's figure
    // carries it as timer_loop_plot_data, so the captures are still measured.
    HRESULT hr = plot.WriteDistribution("timer_loop", loop.LatenessMs);
    // A loop that did not run has zero seconds and nothing to divide by, so the table is left out.
    // With a CPU total of 0.02 over 5 seconds the row would hold 0.004.
    if (SUCCEEDED(hr) && loop.Seconds > 0) {
        hr = plot.WriteTable("timer_loop_cpu", "cpu_per_audio_second",
                             {Formatted("%.6g", loop.Cpu.Total() / loop.Seconds)});
    }
    const Distribution loopLate = Describe(loop.LatenessMs);
    const Distribution plainLate = Describe(plain.LatenessMs);
    const Distribution handingLate = Describe(handing.LatenessMs);
    // Zero stands for a loop without a result, and the ratios below test for it before dividing.
    const auto perSecond = [](const TimerLoopResult& result) {
        return result.Seconds > 0 ? result.Cpu.Total() / result.Seconds : 0;
    };
    const double loopPerSecond = perSecond(loop);
    const double handingPerSecond = perSecond(handing);

    // The capture filter on the allocator its peer offers, and the capture-device class
    // on its own, as an ordinary host uses it.
    struct Route {
        const char* Figure;
        const char* PlotPrefix;
        const char* Text;
        // Zero takes the capture filter; any other value takes the capture-device class with that
        // buffer suggested.
        UINT32 SuggestedBufferMs;
    };
    const Route routes[] = {
        {"latency", "paced", "capture filter, on the sink's platform allocator", 0},
        {"latency_class", "paced_class", "capture-device class, a 10 ms suggested buffer, on its own allocator",
         PeriodMs},
    };
    for (const Route& route : routes) {
        const LatencySetup setup{
            route.Figure,  route.PlotPrefix, signal, VN_SOURCE_TEST_SIGNAL, LatencyOrigin::PeriodDeadline,
            DeadlineOrigin, PeriodsIn(sizes.WindowSeconds), route.SuggestedBufferMs,
        };
        MeasureOneLatency(
            setup, sizes, plot, report,
            [&](const CaptureGroup& group, const DescribedParts& parts, JsonObject* figure, std::string* summary) {
                // This hr is the outcome of writing the timer loop's plot data above, not of the
                // capture, whose own failures never reach this lambda.
                if (FAILED(hr)) figure->Text("timer_loop_plot_data", "not written, " + HexCode(hr));
                const double toWake = wake.Median > 0 ? parts.Filter.Median / wake.Median : 0;
                const double audioSeconds = group.AudioSeconds(0);
                // The group holds one capture, so its whole CPU over that capture's audio is the
                // cost of one second of audio.
                const double perAudioSecond = audioSeconds > 0 ? group.Cpu().Total() / audioSeconds : 0;
                // With 0.012 for the capture and 0.004 for the loop this is 3. A ratio of 0 means
                // that the reference gave no result, not that the capture cost nothing.
                const double toLoop = loopPerSecond > 0 ? perAudioSecond / loopPerSecond : 0;
                const double toHanding = handingPerSecond > 0 ? perAudioSecond / handingPerSecond : 0;
                // The members named over_timer_loop_ms are differences in milliseconds, capture
                // minus loop, and can be negative; the cpu_ratio members are quotients.
                figure->Text("route", route.Text)
                    .Text("signal", setup.Signal.Described())
                    .Count("period_ms", PeriodMs)
                    .Object("cpu", CpuJson(group.Cpu(), audioSeconds))
                    .Object("timer_loop", TimerLoopJson(loop, loopLate))
                    .Object("timer_loop_without_pro_audio", TimerLoopJson(plain, plainLate))
                    .Object("timer_loop_with_a_platform_sample_per_period",
                            TimerLoopJson(handing, handingLate)
                                .Text("what", "the same loop taking a sample of the platform's memory allocator "
                                              "at each wake, filling it with the period and releasing it"))
                    .Number("end_to_end_median_over_timer_loop_ms", parts.EndToEnd.Median - loopLate.Median)
                    .Number("end_to_end_p99_over_timer_loop_ms", parts.EndToEnd.Percentile99 - loopLate.Percentile99)
                    .Number("cpu_ratio_to_timer_loop", toLoop)
                    .Number("cpu_ratio_to_timer_loop_with_samples", toHanding)
                    .Object("platform_wake", DistributionJson(wake).Text(
                                                 "what", "a thread asleep on a condition variable, from the "
                                                         "waker's call to its return"))
                    .Number("filter_share_median_ratio_to_platform_wake", toWake);
                *summary = Formatted(
                    "latency (paced test signal, %s, %u ms periods, %u periods, from each period's deadline; %s, "
                    "%.2fx the bare timer loop and %.2fx the loop with a platform sample per period (%s); the "
                    "loop wakes a median %.3f ms, p99 %.3f ms late with \"Pro Audio\" (%s), %.3f and %.3f "
                    "without, at %s; the platform wakes a sleeping thread in %.3f ms median, and the filter's "
                    "share is %.2f of that)",
                    route.Text, static_cast<unsigned>(PeriodMs), static_cast<unsigned>(parts.EndToEnd.Count),
                    CpuText(group.Cpu(), audioSeconds).c_str(), toLoop, toHanding,
                    CpuText(handing.Cpu, handing.Seconds).c_str(), loopLate.Median, loopLate.Percentile99,
                    loop.Registered ? "registered" : "not registered", plainLate.Median, plainLate.Percentile99,
                    CpuText(loop.Cpu, loop.Seconds).c_str(), wake.Median, toWake);
            });
    }
}

// The bare client runs after the routes here, when their groups are gone. A route that is skipped
// or fails does not stop the next one, but a failure of either client run or of its plot data
// costs the whole client figure.
void MeasureDeviceLatency(const RunSizes& sizes, const PlotData& plot, FigureReport& report) {
    // Three routes to the same endpoint: the capture filter with its own buffers, and
    // the capture-device class as an ordinary host uses it, with a 10 ms buffer
    // suggested and with one shorter than the endpoint's default period, for which the
    // device asks the audio engine for its shortest period. The packets' interval shows
    // what that bought. The loopback of the default render device beside them (under
    // this runtime its sound server's monitor). Then the bare client of the endpoint.
    struct Route {
        const char* Figure;
        const char* PlotPrefix;
        const char* Text;
        UINT32 SuggestedBufferMs;
        UINT32 OpenValue;
    };
    // The capture filter at the default period must stay first: it sets defaultInterval, against
    // which its own and the later routes' packet intervals are divided.
    const Route routes[] = {
        {"latency_device", "device", "capture filter, the endpoint's default period", 0, VN_SOURCE_DEFAULT_DEVICE},
        {"latency_device_class", "device_class", "capture-device class, a 10 ms suggested buffer", 10,
         VN_SOURCE_DEFAULT_DEVICE},
        {"latency_device_short", "device_short",
         "capture-device class, a 3 ms suggested buffer (the engine's shortest period asked)", 3,
         VN_SOURCE_DEFAULT_DEVICE},
        {"latency_loopback", "loopback", "capture filter, the loopback of the default render device", 0,
         VN_SOURCE_LOOPBACK},
    };
    // Filled by the routes as they run. Whatever was not measured stays 0, and the ratios made
    // from it come out as 0.
    double defaultInterval = 0;
    double filterCpu = 0;
    double classCpu = 0;
    bool measured = false;
    for (const Route& route : routes) {
        const LatencySetup setup{
            route.Figure,  route.PlotPrefix, TestSignalSettings(),        route.OpenValue,
            LatencyOrigin::PacketPosition, PacketOrigin, PeriodsIn(sizes.WindowSeconds), route.SuggestedBufferMs,
        };
        MeasureOneLatency(setup, sizes, plot, report,
                          [&](const CaptureGroup& group, const DescribedParts& parts, JsonObject* figure,
                              std::string* summary) {
                              // Reached only when a route was measured in full. If none was, the
                              // client is not run and no client figure is added.
                              measured = true;
                              const Distribution interval = Describe(group.Recorder(0).PacketIntervals());
                              // The loopback route has no suggested buffer either, so the source
                              // must be compared as well, or its interval and CPU would overwrite
                              // the capture endpoint's.
                              const bool filterRoute =
                                  route.SuggestedBufferMs == 0 && route.OpenValue == VN_SOURCE_DEFAULT_DEVICE;
                              if (filterRoute) defaultInterval = interval.Median;
                              // Packets every 3 ms against a default of 10 ms give 0.3; the
                              // default route compares with itself and gives 1.
                              const double toDefault = defaultInterval > 0 ? interval.Median / defaultInterval : 0;
                              const double audioSeconds = group.AudioSeconds(0);
                              const double cpu = audioSeconds > 0 ? group.Cpu().Total() / audioSeconds : 0;
                              if (filterRoute) filterCpu = cpu;
                              // Picks the class route with the 10 ms buffer and passes over the 3
                              // ms one. The 10 in the table has to equal PeriodMs, or classCpu
                              // stays 0.
                              if (route.SuggestedBufferMs == PeriodMs) classCpu = cpu;
                              figure->Text("route", route.Text)
                                  .Text("device", group.SourceName())
                                  .Object("format", FormatJson(setup.Signal))
                                  .Object("cpu", CpuJson(group.Cpu(), audioSeconds))
                                  .Object("packet_interval", DistributionJson(interval))
                                  .Number("packet_interval_ratio_to_default_period", toDefault);
                              *summary = Formatted("latency through the capture endpoint \"%s\" (%s, %u packets, "
                                                   "one every %.2f ms, %.2f of the default period's interval; "
                                                   "from each packet's position stamp, which this runtime takes "
                                                   "when the packet is available; %s)",
                                                   group.SourceName().c_str(), route.Text,
                                                   static_cast<unsigned>(parts.EndToEnd.Count), interval.Median,
                                                   toDefault, CpuText(group.Cpu(), audioSeconds).c_str());
                          });
    }
    if (!measured) return;
    EndpointClientResult client;
    HRESULT hr = RunEndpointClient(sizes.WindowSeconds, false, &client);
    if (FAILED(hr)) return report.Fail("latency_device_client", "running the bare endpoint client", hr);
    // The second run supplies only its CPU; the packet delays that are plotted and reported come
    // from the first, which copies nothing into samples.
    EndpointClientResult handing;
    hr = RunEndpointClient(sizes.WindowSeconds, true, &handing);
    if (FAILED(hr)) return report.Fail("latency_device_client", "running the endpoint client with samples", hr);
    const HRESULT written = plot.WriteDistribution("device_client", client.PacketDelaysMs);
    if (FAILED(written)) return report.Fail("latency_device_client", "writing the plot data", written);
    const Distribution delay = Describe(client.PacketDelaysMs);
    const auto perAudioSecond = [](const EndpointClientResult& result) {
        return result.AudioSeconds > 0 ? result.Cpu.Total() / result.AudioSeconds : 0;
    };
    // The parameter measured hides the flag of that name. A cost of 0.009 against a client's 0.006
    // gives 1.5, and a reference of 0 gives 0.
    const auto ratio = [](double measured, double reference) { return reference > 0 ? measured / reference : 0; };
    const double clientCpu = perAudioSecond(client);
    const double handingCpu = perAudioSecond(handing);
    // The JSON groups the ratios by client, while the summary groups them by route: the filter
    // against both clients, then the class against both. The argument order of the two differs for
    // that reason.
    report.Add(JsonObject()
                   .Text("figure", "latency_device_client")
                   .Text("client", "the platform's event-driven shared-mode capture of the default endpoint in its "
                                   "mix format, nothing of the device library")
                   .Object("packet_delay", PartJson(delay, PacketOrigin, "the return of the GetBuffer that holds it"))
                   .Object("cpu", CpuJson(client.Cpu, client.AudioSeconds))
                   .Object("cpu_with_a_platform_sample_per_packet",
                           CpuJson(handing.Cpu, handing.AudioSeconds)
                               .Text("what", "the same client copying each packet into a sample of the platform's "
                                             "memory allocator, taken and released"))
                   .Number("capture_filter_cpu_ratio_to_client", ratio(filterCpu, clientCpu))
                   .Number("capture_device_class_cpu_ratio_to_client", ratio(classCpu, clientCpu))
                   .Number("capture_filter_cpu_ratio_to_client_with_samples", ratio(filterCpu, handingCpu))
                   .Number("capture_device_class_cpu_ratio_to_client_with_samples", ratio(classCpu, handingCpu)),
               Formatted("the bare endpoint client (event-driven shared mode): each packet in hand %.3f ms median, "
                         "p99 %.3f ms after its position stamp; %s; with a sample of the platform's allocator per "
                         "packet %s; the capture filter's endpoint capture costs %.2fx the bare client (%.2fx the "
                         "one with samples), the capture-device class's (10 ms suggested) %.2fx (%.2fx)",
                         delay.Median, delay.Percentile99, CpuText(client.Cpu, client.AudioSeconds).c_str(),
                         CpuText(handing.Cpu, handing.AudioSeconds).c_str(), ratio(filterCpu, clientCpu),
                         ratio(filterCpu, handingCpu), ratio(classCpu, clientCpu), ratio(classCpu, handingCpu)));
}

namespace {

struct ScaleRun {
    size_t Captures = 0;
    // Per capture already, because the CPU of the group is divided by the audio of its captures
    // added together.
    double CpuPerAudioSecond = 0;
    // The largest p99 among the window's captures, not a p99 over their pooled samples.
    double WorstP99 = 0;
    UINT32 Overruns = 0;
};

// One window of a count of captures at once: its JSON object and its table rows.
HRESULT MeasureScaleRun(size_t captures, int round, const RunSizes& sizes, ScaleRun* run, JsonObject* json,
                        std::vector<std::string>* rows, std::string* step) {
    const TestSignalSettings signal = PacedSignal();
    const size_t periods = PeriodsIn(sizes.WindowSeconds);
    CaptureGroup group(captures, sizes.LatencyWarmUpSamples + periods);
    // An early return leaves run, json and rows as they were, since they are filled only after the
    // run has succeeded; step then carries the text for the report.
    RETURN_IF_FAILED(group.Build(signal, VN_SOURCE_TEST_SIGNAL, step));
    RETURN_IF_FAILED(group.Run(sizes.LatencyWarmUpSamples, ExpectedMs(periods), step));
    double audioSeconds = 0;
    // Sixteen captures of 10 s add up to 160 s, so a CPU total of 1.6 gives 0.01 per second of
    // audio for each capture.
    for (size_t i = 0; i < captures; ++i) audioSeconds += group.AudioSeconds(i);
    run->Captures = captures;
    run->CpuPerAudioSecond = group.Cpu().Total() / audioSeconds;
    std::vector<JsonObject> each;
    for (size_t i = 0; i < captures; ++i) {
        const DescribedParts parts =
            DescribeParts(group.Recorder(i).Parts(LatencyOrigin::PeriodDeadline, group.PeriodFrames()));
        run->WorstP99 = std::max(run->WorstP99, parts.EndToEnd.Percentile99);
        run->Overruns += group.Overruns(i);
        each.push_back(JsonObject()
                           .Number("end_to_end_p99_ms", parts.EndToEnd.Percentile99)
                           .Number("filter_share_p99_ms", parts.Filter.Percentile99)
                           .Number("source_lateness_p99_ms", parts.Source.Percentile99)
                           .Count("overruns", group.Overruns(i)));
        // The columns must follow the heading that MeasureScale gives to WriteTable. The CPU value
        // belongs to the window and is repeated on each of its rows; the round tells windows of
        // the same count apart.
        rows->push_back(Formatted("%u %u %.6g %.6g %.6g %u %d", static_cast<unsigned>(captures),
                                  static_cast<unsigned>(i), run->CpuPerAudioSecond, parts.EndToEnd.Percentile99,
                                  parts.Filter.Percentile99, static_cast<unsigned>(group.Overruns(i)), round));
    }
    *json = JsonObject()
                .Count("round", round)
                .Count("captures", static_cast<long long>(captures))
                .Object("cpu", CpuJson(group.Cpu(), audioSeconds))
                .Number("cpu_per_audio_second_per_capture", run->CpuPerAudioSecond)
                .Number("worst_end_to_end_p99_ms", run->WorstP99)
                .Count("overruns", run->Overruns)
                .Objects("each", each);
    return S_OK;
}

double Median(std::vector<double> values) { return Describe(std::move(values)).Median; }

}  // namespace

// One failed window ends the figure: the report gets the failure, and neither the table nor the
// figures of earlier windows are written.
void MeasureScale(const RunSizes& sizes, const PlotData& plot, FigureReport& report) {
    std::vector<JsonObject> runs;
    std::vector<std::string> rows;
    // Per count of captures, over its windows.
    std::vector<double> cpu[2];
    double worstP99[2] = {0, 0};
    UINT32 overruns[2] = {0, 0};
    // Windows of one and of sixteen in turn, so that a change of the machine's load
    // falls on both.
    for (int round = 0; round < sizes.ScaleRounds; ++round) {
        for (size_t kind = 0; kind < 2; ++kind) {
            const size_t captures = ScaleCaptures[kind];
            // Must start afresh for each window, because MeasureScaleRun raises the worst p99 and
            // adds the overruns onto what is already there.
            ScaleRun run;
            JsonObject json;
            std::string step;
            const HRESULT hr = MeasureScaleRun(captures, round, sizes, &run, &json, &rows, &step);
            if (FAILED(hr)) {
                return report.Fail("scale", Formatted("%u captures: %s", static_cast<unsigned>(captures), step.c_str()),
                                   hr);
            }
            // CPU is kept per window for a median, which one disturbed window hardly moves. The
            // worst p99 and the overruns are carried as maximum and sum, so a single bad window
            // stays visible in them.
            cpu[kind].push_back(run.CpuPerAudioSecond);
            worstP99[kind] = std::max(worstP99[kind], run.WorstP99);
            overruns[kind] += run.Overruns;
            runs.push_back(json);
        }
    }
    const double single = Median(cpu[0]);
    // Also per capture, so a ratio near 1 means that the cost grows in step with the count: 0.008
    // against 0.010 gives 0.8, sixteen captures costing less each than one alone.
    const double many = Median(cpu[1]);
    // The process's CPU time moves in steps of the system's tick: a run too short for
    // one step has no ratio.
    const double toSingle = single > 0 ? many / single : std::numeric_limits<double>::quiet_NaN();
    // Rows from all windows go out together after the last round, in the order the windows ran.
    const HRESULT hr = plot.WriteTable(
        "scale", "captures capture cpu_per_audio_second end_to_end_p99_ms filter_share_p99_ms overruns round", rows);
    if (FAILED(hr)) return report.Fail("scale", "writing the plot data", hr);
    report.Add(JsonObject()
                   .Text("figure", "scale")
                   .Text("filter", "linked into the benchmark, one filter and graph per capture")
                   .Text("signal", PacedSignal().Described())
                   .Text("cpu_counts", "the whole process (every filter, device thread and sink) and the runtime "
                                       "server's share where known")
                   .Number("window_seconds", sizes.WindowSeconds)
                   .Number("one_capture_cpu_median", single)
                   .Number("sixteen_captures_cpu_median_per_capture", many)
                   .Number("cpu_ratio_sixteen_to_one", toSingle)
                   .Number("sixteen_worst_p99_ms", worstP99[1])
                   .Count("sixteen_overruns", overruns[1])
                   .Objects("windows", runs),
               Formatted("scale (paced captures in one process, %d windows each of 1 and of 16 in turn, %.3g s each): "
                         "1 at once %.4f core per second of audio, the worst p99 %.3f ms, %u overruns; 16 at once "
                         "%.4f each (%.2fx one capture), the worst p99 %.3f ms, %u overruns (medians over the windows)",
                         sizes.ScaleRounds, sizes.WindowSeconds, single, worstP99[0],
                         static_cast<unsigned>(overruns[0]), many, toSingle, worstP99[1],
                         static_cast<unsigned>(overruns[1])));
}
