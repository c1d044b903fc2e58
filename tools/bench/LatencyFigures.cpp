// The latency figures and the scale figure, each measured with a group of captures.
#include "Figures.h"

#include "CaptureGroup.h"
#include "Distribution.h"
#include "Results.h"
#include "ThreadReferences.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

constexpr DWORD PeriodMs = 10;
const size_t ScaleCaptures[] = {1, 4, 16};

struct DescribedParts {
    Distribution Source;
    Distribution Filter;
    Distribution EndToEnd;
};

DescribedParts DescribeParts(const LatencyParts& parts) {
    return {Describe(parts.SourceLateness), Describe(parts.FilterShare), Describe(parts.EndToEnd)};
}

JsonObject PartJson(const Distribution& distribution, const char* from, const char* to) {
    return DistributionJson(distribution).Text("from", from).Text("to", to);
}

// origin: what the source's lateness is counted from.
JsonObject& AddPartsJson(JsonObject& figure, const DescribedParts& parts, const char* origin) {
    const char* write = "the ring's write (IRecordingPosition WriteTime)";
    const char* receive = "the sink's Receive of the sample holding the last frame";
    return figure.Object("source_lateness", PartJson(parts.Source, origin, write))
        .Object("filter_share", PartJson(parts.Filter, write, receive))
        .Object("end_to_end", PartJson(parts.EndToEnd, origin, receive));
}

std::string PartsSummary(const DescribedParts& parts) {
    return Formatted("end to end median %.3f ms, p99 %.3f ms (max %.3f); the source's lateness median %.3f ms, "
                     "p99 %.3f ms; the filter's share median %.3f ms, p99 %.3f ms",
                     parts.EndToEnd.Median, parts.EndToEnd.Percentile99, parts.EndToEnd.Maximum, parts.Source.Median,
                     parts.Source.Percentile99, parts.Filter.Median, parts.Filter.Percentile99);
}

HRESULT WriteParts(const PlotData& plot, const std::string& prefix, const LatencyParts& parts) {
    HRESULT hr = plot.WriteDistribution(prefix + "_source", parts.SourceLateness);
    if (SUCCEEDED(hr)) hr = plot.WriteDistribution(prefix + "_filter", parts.FilterShare);
    if (SUCCEEDED(hr)) hr = plot.WriteDistribution(prefix + "_end_to_end", parts.EndToEnd);
    return hr;
}

TestSignalSettings PacedSignal() {
    TestSignalSettings signal;
    signal.Paced = true;
    signal.PeriodMs = PeriodMs;
    return signal;
}

DWORD ExpectedMs(size_t periods) { return static_cast<DWORD>(periods * PeriodMs); }

}  // namespace

namespace {

// What one capture's latency figure measures.
struct LatencySetup {
    const char* Figure;
    // Its files among the plot data: PREFIX_source, PREFIX_filter, PREFIX_end_to_end.
    const char* PlotPrefix;
    TestSignalSettings Signal;
    DWORD OpenValue;
    LatencyOrigin Origin;
    const char* OriginText;
    size_t Periods;
    // Non-zero: through the capture-device class with this buffer suggested.
    UINT32 SuggestedBufferMs = 0;
};

// Gives the figure's members before its parts, and its summary line up to them.
using LatencyHead = std::function<void(const CaptureGroup& group, const DescribedParts& parts, JsonObject* figure,
                                       std::string* summary)>;

void MeasureOneLatency(const LatencySetup& setup, const RunSizes& sizes, const PlotData& plot, FigureReport& report,
                       const LatencyHead& head) {
    CaptureGroup group(1, sizes.LatencyWarmUpSamples + setup.Periods);
    std::string step;
    HRESULT hr = group.Build(setup.Signal, setup.OpenValue, &step, setup.SuggestedBufferMs);
    if (hr == VFW_E_NO_CAPTURE_HARDWARE) {
        return report.Skip(setup.Figure, "no capture endpoint opened (scripts/audio-server starts one)", hr);
    }
    if (SUCCEEDED(hr)) hr = group.Run(sizes.LatencyWarmUpSamples, ExpectedMs(setup.Periods), &step);
    if (FAILED(hr)) return report.Fail(setup.Figure, step, hr);

    const LatencyParts parts = group.Recorder(0).Parts(setup.Origin, group.PeriodFrames());
    hr = WriteParts(plot, setup.PlotPrefix, parts);
    if (FAILED(hr)) return report.Fail(setup.Figure, "writing the plot data", hr);
    const DescribedParts described = DescribeParts(parts);
    JsonObject figure;
    figure.Text("figure", setup.Figure).Text("filter", group.FilterDescription());
    std::string summary;
    head(group, described, &figure, &summary);
    figure.Count("overruns", group.Overruns(0));
    AddPartsJson(figure, described, setup.OriginText);
    report.Add(figure, summary + ": " + PartsSummary(described));
}

}  // namespace

void MeasureLatency(const RunSizes& sizes, const PlotData& plot, FigureReport& report) {
    const LatencySetup setup{
        "latency",
        "paced",
        PacedSignal(),
        VN_SOURCE_TEST_SIGNAL,
        LatencyOrigin::PeriodDeadline,
        "the period's deadline (IRecordingPosition CaptureTime)",
        sizes.LatencyPeriods,
    };
    MeasureOneLatency(setup, sizes, plot, report,
                      [&](const CaptureGroup&, const DescribedParts& parts, JsonObject* figure, std::string* summary) {
                          // Measured after the capture, so that neither disturbs the other.
                          std::vector<double> wakes;
                          const HRESULT hr = MeasureThreadWake(sizes.WakeRounds, PeriodMs, &wakes);
                          const Distribution wake = Describe(SUCCEEDED(hr) ? wakes : std::vector<double>());
                          const double toWake = wake.Median > 0 ? parts.Filter.Median / wake.Median : 0;
                          figure->Text("signal", setup.Signal.Described())
                              .Count("period_ms", PeriodMs)
                              .Object("platform_wake", DistributionJson(wake).Text(
                                                            "what", "a thread asleep on a condition variable, from "
                                                                    "the waker's call to its return"))
                              .Number("filter_share_median_ratio_to_platform_wake", toWake);
                          *summary = Formatted("latency (paced test signal, %u ms periods, %u periods; the platform "
                                               "wakes a sleeping thread in %.3f ms median, p99 %.3f ms, and the "
                                               "filter's share is %.2f of that)",
                                               static_cast<unsigned>(PeriodMs),
                                               static_cast<unsigned>(parts.EndToEnd.Count), wake.Median,
                                               wake.Percentile99, toWake);
                      });
}

void MeasureDeviceLatency(const RunSizes& sizes, const PlotData& plot, FigureReport& report) {
    // Three routes to the same endpoint: the capture filter with its own buffers, and
    // the capture-device class as an ordinary host uses it, with a 10 ms buffer
    // suggested and with one shorter than the endpoint's default period, for which the
    // device asks the audio engine for its shortest period. The packets' interval shows
    // what that bought.
    struct Route {
        const char* Figure;
        const char* PlotPrefix;
        const char* Text;
        UINT32 SuggestedBufferMs;
    };
    const Route routes[] = {
        {"latency_device", "device", "capture filter, the endpoint's default period", 0},
        {"latency_device_class", "device_class", "capture-device class, a 10 ms suggested buffer", 10},
        {"latency_device_short", "device_short",
         "capture-device class, a 3 ms suggested buffer (the engine's shortest period asked)", 3},
    };
    double defaultInterval = 0;
    for (const Route& route : routes) {
        const LatencySetup setup{
            route.Figure,
            route.PlotPrefix,
            TestSignalSettings(),
            VN_SOURCE_DEFAULT_DEVICE,
            LatencyOrigin::PacketPosition,
            "the packet's position from the platform (IRecordingPosition DeviceTime)",
            sizes.DevicePackets,
            route.SuggestedBufferMs,
        };
        MeasureOneLatency(setup, sizes, plot, report,
                          [&](const CaptureGroup& group, const DescribedParts& parts, JsonObject* figure,
                              std::string* summary) {
                              const Distribution interval = Describe(group.Recorder(0).PacketIntervals());
                              if (route.SuggestedBufferMs == 0) defaultInterval = interval.Median;
                              const double toDefault = defaultInterval > 0 ? interval.Median / defaultInterval : 0;
                              figure->Text("route", route.Text)
                                  .Text("device", group.SourceName())
                                  .Object("format", FormatJson(setup.Signal))
                                  .Object("packet_interval", DistributionJson(interval))
                                  .Number("packet_interval_ratio_to_default_period", toDefault);
                              *summary = Formatted("latency through the capture endpoint \"%s\" (%s, %u packets, "
                                                   "one every %.2f ms, %.2f of the default period's interval)",
                                                   group.SourceName().c_str(), route.Text,
                                                   static_cast<unsigned>(parts.EndToEnd.Count), interval.Median,
                                                   toDefault);
                          });
    }
}

namespace {

struct ScaleRun {
    size_t Captures = 0;
    double CpuPerAudioSecond = 0;
    double WorstP99 = 0;
    UINT32 Overruns = 0;
};

// One count of captures at once: its JSON object, its summary and its table rows.
HRESULT MeasureScaleRun(size_t captures, const RunSizes& sizes, ScaleRun* run, JsonObject* json,
                        std::vector<std::string>* rows, std::string* step) {
    const TestSignalSettings signal = PacedSignal();
    CaptureGroup group(captures, sizes.LatencyWarmUpSamples + sizes.ScalePeriods);
    RETURN_IF_FAILED(group.Build(signal, VN_SOURCE_TEST_SIGNAL, step));
    RETURN_IF_FAILED(group.Run(sizes.LatencyWarmUpSamples, ExpectedMs(sizes.ScalePeriods), step));
    double audioSeconds = 0;
    for (size_t i = 0; i < captures; ++i) audioSeconds += group.AudioSeconds(i);
    run->Captures = captures;
    run->CpuPerAudioSecond = group.CpuSeconds() / audioSeconds;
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
        rows->push_back(Formatted("%u %u %.6g %.6g %.6g %u", static_cast<unsigned>(captures), static_cast<unsigned>(i),
                                  run->CpuPerAudioSecond, parts.EndToEnd.Percentile99, parts.Filter.Percentile99,
                                  static_cast<unsigned>(group.Overruns(i))));
    }
    *json = JsonObject()
                .Count("captures", static_cast<long long>(captures))
                .Number("cpu_seconds", group.CpuSeconds())
                .Number("audio_seconds", audioSeconds)
                .Number("cpu_seconds_per_audio_second_per_capture", run->CpuPerAudioSecond)
                .Count("overruns", run->Overruns)
                .Objects("each", each);
    return S_OK;
}

}  // namespace

void MeasureScale(const RunSizes& sizes, const PlotData& plot, FigureReport& report) {
    std::vector<JsonObject> runs;
    std::vector<std::string> rows;
    std::string summary;
    ScaleRun single;
    for (const size_t captures : ScaleCaptures) {
        ScaleRun run;
        JsonObject json;
        std::string step;
        const HRESULT hr = MeasureScaleRun(captures, sizes, &run, &json, &rows, &step);
        if (FAILED(hr)) {
            return report.Fail("scale", Formatted("%u captures: %s", static_cast<unsigned>(captures), step.c_str()), hr);
        }
        if (captures == 1) single = run;
        // The process's CPU time moves in steps of the system's tick: a run too short
        // for one step has no ratio.
        const double toSingle = single.CpuPerAudioSecond > 0 ? run.CpuPerAudioSecond / single.CpuPerAudioSecond
                                                             : std::numeric_limits<double>::quiet_NaN();
        runs.push_back(json.Number("cpu_ratio_to_one_capture", toSingle));
        summary += Formatted("%s%u at once: %.4f of a core per second of audio each (%.2fx one capture), the worst "
                             "p99 %.3f ms, %u overruns",
                             summary.empty() ? "" : "; ", static_cast<unsigned>(captures), run.CpuPerAudioSecond,
                             toSingle, run.WorstP99, static_cast<unsigned>(run.Overruns));
    }
    const HRESULT hr = plot.WriteTable(
        "scale", "captures capture cpu_per_audio_second end_to_end_p99_ms filter_share_p99_ms overruns", rows);
    if (FAILED(hr)) return report.Fail("scale", "writing the plot data", hr);
    report.Add(JsonObject()
                   .Text("figure", "scale")
                   .Text("filter", "linked into the benchmark, one filter and graph per capture")
                   .Text("signal", PacedSignal().Described())
                   .Text("cpu_counts", "the whole process: every filter, device thread and sink")
                   .Objects("runs", runs),
               "scale (paced captures in one process, " + summary + ")");
}
