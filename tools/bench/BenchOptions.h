// The benchmark's command line, and how long each figure runs.
#pragma once

#include <string>
#include <vector>

struct RunSizes {
    double ThroughputSeconds = 3;
    // Samples that each latency capture receives before its measured span.
    size_t LatencyWarmUpSamples = 20;
    // Periods (or packets) of each latency capture's measured span.
    size_t LatencyPeriods = 1100;
    // Wakes of the platform's thread wake that the filter's share is set against.
    size_t WakeRounds = 300;
    size_t DevicePackets = 1000;
    // Periods of the measured span for each count of captures at once.
    size_t ScalePeriods = 1000;
    int StartStopCycles = 120;
    double CpuSeconds = 10;
    double MemorySeconds = 20;
};

struct BenchOptions {
    bool Help = false;
    // --quick: every figure in a fraction of a second, to see that the program works.
    bool Quick = false;
    // --figure NAME, repeatable; none: all of them.
    std::vector<std::string> Figures;
    // --data FOLDER: where the plot data go (see PlotData); empty: nowhere.
    std::string DataFolder;

    RunSizes Sizes() const;
    bool Wants(const char* figure) const;
};

// False with an error text for an unknown argument.
bool ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error);
extern const char BenchUsage[];
