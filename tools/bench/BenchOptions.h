// The benchmark's command line, and how long each figure runs.
#pragma once

#include <string>
#include <vector>

struct RunSizes {
    double ThroughputSeconds = 3;
    // Samples that each latency capture receives before its measured window.
    size_t LatencyWarmUpSamples = 20;
    // The window of every latency, CPU and scale measurement and of each reference:
    // the runtime stalls a process for 25 to 45 ms about once a minute, and a shorter
    // window never sees it.
    double WindowSeconds = 60;
    // Wakes of the platform's thread wake that the filter's share is set against.
    size_t WakeRounds = 300;
    // Windows of 1 and of 16 captures, in turn.
    int ScaleRounds = 2;
    int StartStopCycles = 120;
    // Attach-then-run and Stop-then-Run cycles of the backlog, and starts of the
    // capture-device class and of the bare client.
    int StartCycles = 20;
    double MemorySeconds = 20;
};

struct BenchOptions {
    bool Help = false;
    // --quick: every figure in a fraction of a second, to see that the program works.
    bool Quick = false;
    // --seconds N: the window length; 0: the default (60 s; --quick 0.5 s).
    double Seconds = 0;
    // --figure NAME, repeatable; none: all of them.
    std::vector<std::string> Figures;
    // --data FOLDER: where the plot data go (see PlotData); empty: nowhere.
    std::string DataFolder;
    // --server-stat PATH and --server-ticks N: see CpuMeter.
    std::string ServerStat;
    int ServerTicks = 100;

    RunSizes Sizes() const;
    bool Wants(const char* figure) const;
};

// False with an error text for an unknown or malformed argument.
bool ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error);
extern const char BenchUsage[];
