#include "CpuMeter.h"

#include "ProcessCounts.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

std::string serverStat;
int serverTicks = 100;

// Ticks of user and kernel time of the server so far; negative when unknown. Whole
// ticks, so that two readings compare exactly.
long long ServerTicks() {
    if (serverStat.empty()) return -1;
    FILE* file = std::fopen(serverStat.c_str(), "r");
    if (file == nullptr) return -1;
    char line[1024] = "";
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // The name in parentheses may hold spaces: the fields are counted after its end.
    const char* after = nullptr;
    for (const char* at = line; *at != '\0'; ++at) {
        if (*at == ')') after = at + 1;
    }
    unsigned long long user = 0;
    unsigned long long kernel = 0;
    // Fields 3 to 13 skipped, then utime (14) and stime (15).
    if (after == nullptr ||
        std::sscanf(after, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &kernel) != 2) {
        return -1;
    }
    return static_cast<long long>(user + kernel);
}

}  // namespace

void SetServerStat(const std::string& path, int ticksPerSecond) {
    serverStat = path;
    if (ticksPerSecond > 0) serverTicks = ticksPerSecond;
}

CpuMeter::CpuMeter() : process_(ProcessCpuSeconds()), server_(ServerTicks()) {}

CpuSpent CpuMeter::Spent() const {
    CpuSpent spent;
    // Never below 0: the 32-bit build's extended precision can leave a difference of
    // two equal times a hair below.
    spent.Process = std::max(0.0, ProcessCpuSeconds() - process_);
    const long long server = ServerTicks();
    spent.ServerKnown = server_ >= 0 && server >= server_;
    if (spent.ServerKnown) spent.Server = static_cast<double>(server - server_) / serverTicks;
    return spent;
}

JsonObject CpuJson(const CpuSpent& spent, double audioSeconds) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const double server = spent.ServerKnown ? spent.Server : none;
    return JsonObject()
        .Number("process_seconds", spent.Process)
        .Number("server_seconds", server)
        .Number("audio_seconds", audioSeconds)
        .Number("process_per_audio_second", audioSeconds > 0 ? spent.Process / audioSeconds : none)
        .Number("cpu_per_audio_second", audioSeconds > 0 && spent.ServerKnown ? spent.Total() / audioSeconds : none);
}

std::string CpuText(const CpuSpent& spent, double audioSeconds) {
    if (audioSeconds <= 0) return "no audio";
    if (!spent.ServerKnown) {
        return Formatted("%.4f core per second of audio in the process (the server's share not known)",
                         spent.Process / audioSeconds);
    }
    return Formatted("%.4f core per second of audio (%.4f in the process, %.4f in the server)",
                     spent.Total() / audioSeconds, spent.Process / audioSeconds, spent.Server / audioSeconds);
}
