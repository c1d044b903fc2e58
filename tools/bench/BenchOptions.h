// The benchmark's command line, and how long each figure runs.
#pragma once

#include <string>
#include <vector>

struct RunSizes {
    double ThroughputSeconds = 3;
    // Periods measured after the stream has caught up with the device.
    size_t LatencyPeriods = 1100;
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

    RunSizes Sizes() const;
    bool Wants(const char* figure) const;
};

// False with an error text for an unknown argument.
bool ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error);
extern const char BenchUsage[];
