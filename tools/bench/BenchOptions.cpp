#include "BenchOptions.h"

#include <algorithm>

const char BenchUsage[] =
    "Usage: halcyra-bench [--quick] [--figure NAME]... [--data FOLDER]\n"
    "Measures the Varnock Halcyra Filter with the device library's test signal (and its\n"
    "default capture endpoint, where there is one) and prints one JSON object per figure,\n"
    "then a short summary. Figures: throughput, latency, latency_device, scale,\n"
    "start_stop, cpu, memory (all by default). --quick runs each for a moment only.\n"
    "--data writes the latency distributions and the scale table into FOLDER, which must\n"
    "exist, for scripts/bench to draw.\n";

namespace {

const char* const KnownFigures[] = {"throughput", "latency", "latency_device", "scale", "start_stop", "cpu", "memory"};

}  // namespace

RunSizes BenchOptions::Sizes() const {
    RunSizes sizes;
    if (Quick) {
        sizes.ThroughputSeconds = 0.3;
        sizes.LatencyWarmUpSamples = 5;
        sizes.LatencyPeriods = 50;
        sizes.WakeRounds = 20;
        sizes.DevicePackets = 30;
        sizes.ScalePeriods = 20;
        sizes.StartStopCycles = 5;
        sizes.CpuSeconds = 0.5;
        sizes.MemorySeconds = 1;
    }
    return sizes;
}

bool BenchOptions::Wants(const char* figure) const {
    return Figures.empty() || std::find(Figures.begin(), Figures.end(), figure) != Figures.end();
}

bool ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options->Help = true;
        } else if (argument == "--quick") {
            options->Quick = true;
        } else if (argument == "--figure" && i + 1 < arguments.size()) {
            const std::string& name = arguments[++i];
            if (std::find(std::begin(KnownFigures), std::end(KnownFigures), name) == std::end(KnownFigures)) {
                *error = "unknown figure '" + name + "'";
                return false;
            }
            options->Figures.push_back(name);
        } else if (argument == "--data" && i + 1 < arguments.size()) {
            options->DataFolder = arguments[++i];
        } else {
            *error = "unknown argument '" + argument + "'";
            return false;
        }
    }
    return true;
}
