// The library's own clock on the real timer of the system, by itself and made precise:
// their promises, and how late they wake, printed as a figure (never asserted). The
// precise clock's margin, learnt from the timer's wakes.
#include "CaseName.h"
#include "Event.h"
#include "PacingClock.h"
#include "TimerMargin.h"

#include "Handles.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs each clock test twice through one PacingClock reference, bound either to the plain timer or
// to the precise clock wrapped around it. Deadlines are absolute values of clock.Now(), and
// SleepUntil answers true for a deadline reached and false for a stop. The margin cases need no
// clock: they feed a fresh TimerMargin a list of wakes and compare the result. The lateness run
// asserts only that its sleeps reach their deadlines. Times are in ticks of 100 ns, 10000 to the
// millisecond.
constexpr INT64 kMillisecond = 10000;

// The parameter: made precise.
class RealClock : public testing::TestWithParam<bool> {
protected:
    // Must stay declared ahead of precise and clock: members are built in this order, and both of
    // those refer to it.
    PerformanceClock timer;
    PreciseClock precise{timer};
    // The cast gives the two branches a common type, so the reference binds to the member itself.
    PacingClock& clock = GetParam() ? static_cast<PacingClock&>(precise) : timer;
    // Manual reset keeps the stop set after a sleep has seen it, so later sleeps in the same test
    // are refused too.
    UniqueHandle stop{NewEvent(EventReset::Manual)};
};

TEST_P(RealClock, NeverWakesBeforeTheDeadline) {
    for (int round = 0; round < 40; ++round) {
        // Round 0 asks for the present moment and round 39 for 3 ms + 39 * 30 us = 4.17 ms, so the
        // deadlines fall at varying fractions of a millisecond.
        const INT64 deadline = clock.Now() + (round % 4) * kMillisecond + round * 300;
        ASSERT_TRUE(clock.SleepUntil(deadline, stop.get()));
        ASSERT_GE(clock.Now(), deadline) << "round " << round;
    }
}

TEST_P(RealClock, ADeadlineThatHasPassedReturnsUnlessStopIsSet) {
    EXPECT_TRUE(clock.SleepUntil(clock.Now() - 1000 * kMillisecond, stop.get()));
    SetEvent(stop.get());
    EXPECT_FALSE(clock.SleepUntil(clock.Now() - 1000 * kMillisecond, stop.get()));
    EXPECT_FALSE(clock.SleepUntil(clock.Now() + 1000 * kMillisecond, stop.get()));
}

struct Sleeper {
    PacingClock* clock;
    HANDLE stop;
    INT64 deadline;
    // Starts true, so a false at the end can only have been written by the thread.
    bool reached = true;
};

DWORD WINAPI SleepOnce(void* argument) {
    auto* sleeper = static_cast<Sleeper*>(argument);
    sleeper->reached = sleeper->clock->SleepUntil(sleeper->deadline, sleeper->stop);
    return 0;
}

// A deadline a minute away: only the stop can end the sleep within the hang guard.
TEST_P(RealClock, StopEndsASleepLongBeforeItsDeadline) {
    Sleeper sleeper{&clock, stop.get(), clock.Now() + 60000 * kMillisecond};
    UniqueHandle thread(CreateThread(nullptr, 0, &SleepOnce, &sleeper, 0, nullptr));
    ASSERT_TRUE(thread);
    // A timeout here shows that the thread had not returned before the stop was set.
    EXPECT_EQ(WaitForSingleObject(thread.get(), 50), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(stop.get());
    // The thread must have ended before its result is read below.
    ASSERT_EQ(WaitForSingleObject(thread.get(), kHangGuardMs), WAIT_OBJECT_0) << "the sleep outlived its stop";
    EXPECT_FALSE(sleeper.reached);
}

struct MarginCase {
    const char* name;
    std::vector<INT64> pastDeadline;  // one wake each, oldest first
    INT64 margin;
};

class TimerMarginAfter : public testing::TestWithParam<MarginCase> {};

TEST_P(TimerMarginAfter, FollowsTheWakesPastTheirDeadlines) {
    TimerMargin margin;
    for (const INT64 pastDeadline : GetParam().pastDeadline) margin.Record(pastDeadline);
    EXPECT_EQ(margin.Current(), GetParam().margin);
}

// Wakes 0.3 ms ahead of their deadlines; negative means early.
std::vector<INT64> OnTime(size_t count) { return std::vector<INT64>(count, -3000); }

std::vector<INT64> Then(std::vector<INT64> first, const std::vector<INT64>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Starting at 1.5 ms: on time, 10 us less a wake, 1 us once at the level of the last late wake.
INSTANTIATE_TEST_SUITE_P(
    Wakes, TimerMarginAfter,
    testing::Values(MarginCase{"NoneACautiousGuess", {}, 15000},
                    MarginCase{"OnTimeFallsQuickly", OnTime(10), 14000},
                    MarginCase{"WithinTheToleranceCountsAsOnTime", {1000, 0}, 14800},
                    MarginCase{"OnTimeLongEnoughNone", OnTime(200), 0},
                    MarginCase{"LateRisesToWhatTheWakeNeededAndAGuard", {2500}, 18000},
                    MarginCase{"BelowTheLastNeedFallsSlowly", Then({2500}, OnTime(10)), 17900},
                    MarginCase{"AStrayRisesByHalfAMillisecond", Then(OnTime(200), {50000}), 5000},
                    MarginCase{"NeverMoreThanTwoMilliseconds", {50000, 50000, 50000}, 20000},
                    MarginCase{"APreciseTimerNeverLateNone", Then(OnTime(150), {800, 500, 900}), 0}),
    CaseName());

// Kernel plus user time of the calling thread alone, in the same 100 ns unit as the clock, so the
// two divide directly into a share.
INT64 ThreadCpu() {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    const auto ticks = [](const FILETIME& time) {
        // Widened before the shift, since a 32-bit value can't be shifted by 32.
        return static_cast<INT64>((static_cast<UINT64>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return ticks(kernel) + ticks(user);
}

// Deadlines 10 ms apart counted from the start, as the paced source sets them: the
// first 128 wakes, while the margin is still being learnt, and the 256 after them.
TEST_P(RealClock, PrintsTheWakeLatenessOverTenMillisecondPeriods) {
    const INT64 start = clock.Now();
    int period = 0;
    for (const auto& [stage, periods] : {std::pair<const char*, int>{"learning", 128}, {"learnt", 256}}) {
        std::vector<INT64> lateness;
        const INT64 cpuBefore = ThreadCpu();
        const INT64 wallBefore = clock.Now();
        for (int counted = 0; counted < periods; ++counted) {
            // The period number runs on through both stages: the second begins at start + 1290 ms.
            // A late wake doesn't move the deadlines after it.
            const INT64 deadline = start + ++period * 10 * kMillisecond;
            ASSERT_TRUE(clock.SleepUntil(deadline, stop.get()));
            lateness.push_back(clock.Now() - deadline);
        }
        // Taken before the sort, whose work would otherwise count as the clock's.
        const double cpuPercent =
            100.0 * static_cast<double>(ThreadCpu() - cpuBefore) / static_cast<double>(clock.Now() - wallBefore);
        std::sort(lateness.begin(), lateness.end());
        const auto ms = [](INT64 ticks) { return static_cast<double>(ticks) / kMillisecond; };
        const double median = ms(lateness[lateness.size() / 2]);
        // With 128 wakes this is index 126, the second largest; with 256 it is index 253, the
        // third largest.
        const double p99 = ms(lateness[lateness.size() * 99 / 100]);
        std::printf("%s clock wake lateness, %d periods of 10 ms %s: median %.3f ms, p99 %.3f ms, max %.3f ms; "
                    "thread CPU %.1f%%\n",
                    GetParam() ? "precise" : "timer", periods, stage, median, p99, ms(lateness.back()), cpuPercent);
        // The stage prefix keeps the second pass from overwriting the first one's figures.
        RecordProperty(std::string(stage) + "_lateness_median_ms", std::to_string(median));
        RecordProperty(std::string(stage) + "_lateness_p99_ms", std::to_string(p99));
        RecordProperty(std::string(stage) + "_thread_cpu_percent", std::to_string(cpuPercent));
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, RealClock, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Precise" : "Timer"; });

}  // namespace
