// halcyra-bench: measures the Varnock Halcyra Filter and prints its figures.
#include "BenchOptions.h"
#include "CpuMeter.h"
#include "Figures.h"

#include <objbase.h>

#include <cstdio>

namespace {

// Adds the record that tells under which conditions the other figures were taken, once as fields
// and once as a line to read. The line also warns when the server's CPU is not counted or the run
// was a quick one.
void ReportRun(const BenchOptions& options, const RunSizes& sizes, FigureReport& report) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The pointer size of this build, 32 or 64, which on a 64-bit system may differ from the
    // system's own.
    const int bits = static_cast<int>(sizeof(void*) * 8);
    report.Add(JsonObject()
                   .Text("figure", "run")
                   .Count("architecture_bits", bits)
                   .Count("processors", system.dwNumberOfProcessors)
                   .Count("counter_frequency", frequency.QuadPart)
                   .Text("mode", options.Quick ? "quick" : "full")
                   .Number("window_seconds", sizes.WindowSeconds)
                   .Text("server_stat", options.ServerStat),
               Formatted("halcyra-bench, %d-bit, %lu processors, windows of %.3g s%s%s", bits,
                         static_cast<unsigned long>(system.dwNumberOfProcessors), sizes.WindowSeconds,
                         options.ServerStat.empty() ? ", the runtime server's CPU not counted" : "",
                         options.Quick ? " (quick: the figures show only that it works)" : ""));
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    std::string error;
    // The program name is skipped. With argc 0 there is none, and the range is empty instead of
    // starting past its end.
    if (!ParseBenchOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), &options, &error)) {
        std::fprintf(stderr, "halcyra-bench: %s\n%s", error.c_str(), BenchUsage);
        // 2 stands for a refused command line only; a failed COM start or an incomplete report
        // gives 1.
        return 2;
    }
    if (options.Help) {
        std::printf("%s", BenchUsage);
        return 0;
    }
    // The graph runtime's objects are free-threaded, and no thread here pumps messages.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const RunSizes sizes = options.Sizes();
    // Set ahead of all the measurements, so that they run under the same setting.
    SetServerStat(options.ServerStat, options.ServerTicks);
    FigureReport report;
    const PlotData plot(options.DataFolder);
    ReportRun(options, sizes, report);
    if (options.Wants("throughput")) MeasureThroughput(sizes, report);
    if (options.Wants("latency")) MeasureLatency(sizes, plot, report);
    if (options.Wants("latency_device")) MeasureDeviceLatency(sizes, plot, report);
    if (options.Wants("scale")) MeasureScale(sizes, plot, report);
    // One name selects three measurements, which run in this order.
    if (options.Wants("start_stop")) {
        MeasureStartStop(sizes, report);
        MeasureBacklog(sizes, report);
        MeasureDeviceClassStart(sizes, report);
    }
    if (options.Wants("memory")) MeasureMemory(sizes, report);
    // The measuring calls return nothing that is checked here, so Finish alone decides between
    // exit codes 0 and 1.
    const bool complete = report.Finish();
    // Balances the successful CoInitializeEx; the returns further up leave before COM is
    // initialized.
    CoUninitialize();
    return complete ? 0 : 1;
}
