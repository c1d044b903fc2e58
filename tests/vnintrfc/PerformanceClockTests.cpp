// The library's own clock on the real timer of the system: how late it wakes, printed
// as a figure (never asserted).
#include "PacingClock.h"

#include "Handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr INT64 kMillisecond = 10000;

INT64 ThreadCpu() {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& time) {
        return static_cast<INT64>((static_cast<UINT64>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return ticks(kernel) + ticks(user);
}

// Deadlines 10 ms apart counted from the start, as the paced source sets them.
TEST(PerformanceClockFigures, PrintsTheWakeLatenessOverTenMillisecondPeriods) {
    constexpr int kPeriods = 300;
    PerformanceClock clock;
    UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<INT64> lateness;
    const INT64 cpuBefore = ThreadCpu();
    const INT64 start = clock.Now();
    for (int period = 1; period <= kPeriods; ++period) {
        const INT64 deadline = start + period * 10 * kMillisecond;
        ASSERT_TRUE(clock.SleepUntil(deadline, stop.get()));
        lateness.push_back(clock.Now() - deadline);
    }
    const double cpuShare = static_cast<double>(ThreadCpu() - cpuBefore) / static_cast<double>(clock.Now() - start);
    std::sort(lateness.begin(), lateness.end());
    const auto ms = [](INT64 ticks) { return static_cast<double>(ticks) / kMillisecond; };
    const double median = ms(lateness[lateness.size() / 2]);
    const double p99 = ms(lateness[lateness.size() * 99 / 100]);
    std::printf("clock wake lateness over %d periods of 10 ms: median %.3f ms, p99 %.3f ms, max %.3f ms; "
                "thread CPU %.1f%%\n",
                kPeriods, median, p99, ms(lateness.back()), 100 * cpuShare);
    RecordProperty("lateness_median_ms", std::to_string(median));
    RecordProperty("lateness_p99_ms", std::to_string(p99));
    RecordProperty("thread_cpu_percent", std::to_string(100 * cpuShare));
}

}  // namespace
