// The processor time that a window of the run cost: this process's own (user and
// kernel) and the runtime's server process's, which under Wine does part of the work
// of every call that waits or signals. The server's is read from its /proc/PID/stat on
// the Linux side, through the runtime's mapping of the Linux root, where the run was
// told its path (scripts/bench finds it); it serves every process of the prefix, and
// during a run only the benchmark is busy there.
#pragma once

#include "FigureReport.h"

#include <windows.h>

#include <string>

// path: the server's stat file as this process opens it (Z:\proc\PID\stat); empty:
// none. ticksPerSecond: the unit of its times (the Linux side's CLK_TCK).
void SetServerStat(const std::string& path, int ticksPerSecond);

struct CpuSpent {
    double Process = 0;   // seconds
    double Server = 0;    // seconds; 0 when not known
    bool ServerKnown = false;
    double Total() const { return Process + Server; }
};

// Starts counting at construction.
class CpuMeter {
public:
    CpuMeter();
    CpuSpent Spent() const;

private:
    double process_;
    long long server_;
};

// {"process_seconds", "server_seconds" (null when not known), and per second of
// audio (null with none): "process_per_audio_second" and "cpu_per_audio_second" with
// the server's share}.
JsonObject CpuJson(const CpuSpent& spent, double audioSeconds);
// "0.0123 core per second of audio (0.0101 in the process, 0.0022 in the server)".
std::string CpuText(const CpuSpent& spent, double audioSeconds);
