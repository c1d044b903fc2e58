#include "BenchOptions.h"

#include <algorithm>
#include <exception>

const char BenchUsage[] =
    "Usage: halcyra-bench [--quick] [--seconds N] [--figure NAME]... [--data FOLDER]\n"
    "                     [--server-stat PATH [--server-ticks N]]\n"
    "Measures the Varnock Halcyra Filter with the device library's test signal (and its\n"
    "default capture endpoint, where there is one) and prints one JSON object per figure,\n"
    "then a short summary. Figures: throughput, latency, latency_device, scale,\n"
    "start_stop, memory (all by default). --quick runs each for a moment only. --seconds\n"
    "sets the window of each latency, CPU and scale measurement and of each reference\n"
    "(default 60). --data writes the latency distributions and the scale table into\n"
    "FOLDER, which must exist, for scripts/bench to draw. --server-stat names the\n"
    "runtime server's /proc/PID/stat as this program opens it (Z:\\proc\\PID\\stat), whose\n"
    "CPU times, in units of 1/N s (--server-ticks, default 100), count with the process's.\n";

namespace {

const char* const KnownFigures[] = {"throughput", "latency", "latency_device", "scale", "start_stop", "memory"};

// A positive number, all of the text.
bool ParseNumber(const std::string& text, double* number) {
    try {
        size_t used = 0;
        *number = std::stod(text, &used);
        return used == text.size() && *number > 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

RunSizes BenchOptions::Sizes() const {
    RunSizes sizes;
    if (Quick) {
        sizes.ThroughputSeconds = 0.3;
        sizes.LatencyWarmUpSamples = 5;
        sizes.WindowSeconds = 0.5;
        sizes.WakeRounds = 20;
        sizes.ScaleRounds = 1;
        sizes.StartStopCycles = 5;
        sizes.StartCycles = 1;
        sizes.MemorySeconds = 1;
    }
    if (Seconds > 0) sizes.WindowSeconds = Seconds;
    return sizes;
}

// An empty list means that no figure was chosen, so every name is wanted.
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
        } else if (argument == "--server-stat" && i + 1 < arguments.size()) {
            options->ServerStat = arguments[++i];
        } else if ((argument == "--seconds" || argument == "--server-ticks") && i + 1 < arguments.size()) {
            double number = 0;
            if (!ParseNumber(arguments[++i], &number)) {
                *error = "'" + argument + "' takes a positive number, not '" + arguments[i] + "'";
                return false;
            }
            if (argument == "--seconds") {
                options->Seconds = number;
            } else {
                options->ServerTicks = static_cast<int>(number);
            }
        } else {
            *error = "unknown argument '" + argument + "'";
            return false;
        }
    }
    return true;
}
