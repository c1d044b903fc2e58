// The test signal made directly by its generator: its cost per buffer, printed as a
// figure (never asserted).
#include "DeviceSettings.h"
#include "SignalGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct CostCase {
    const char* name;
    SignalKind signal;
    WORD channels;
    WORD bits;
};

double Microseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// The mean cost of one 2400-frame Produce (the buffer of the benchmark's throughput
// figure) per round: the median and the best round, which a busy machine disturbs least.
TEST(SignalGeneratorCost, PrintsTheCostOfOneBufferPerFormat) {
    constexpr UINT32 kFrames = 2400;
    constexpr int kCalls = 500;
    constexpr int kRounds = 7;
    for (const CostCase& c : {CostCase{"counter_2ch_16bit", SignalKind::Counter, 2, 16},
                              CostCase{"counter_8ch_32bit", SignalKind::Counter, 8, 32},
                              CostCase{"sine_2ch_16bit", SignalKind::Sine, 2, 16},
                              CostCase{"sine_8ch_32bit", SignalKind::Sine, 8, 32}}) {
        DeviceSettings settings = DefaultSettings();
        settings.Signal = c.signal;
        settings.Format.Channels = c.channels;
        settings.Format.BitsPerSample = c.bits;
        SignalGenerator generator(settings);
        std::vector<BYTE> buffer(static_cast<size_t>(kFrames) * settings.Format.FrameBytes());
        for (int call = 0; call < kCalls; ++call) generator.Produce(buffer.data(), kFrames);
        std::vector<double> rounds;
        for (int round = 0; round < kRounds; ++round) {
            LARGE_INTEGER from;
            LARGE_INTEGER to;
            QueryPerformanceCounter(&from);
            for (int call = 0; call < kCalls; ++call) ASSERT_EQ(generator.Produce(buffer.data(), kFrames), kFrames);
            QueryPerformanceCounter(&to);
            rounds.push_back(Microseconds(from, to) / kCalls);
        }
        std::sort(rounds.begin(), rounds.end());
        const double median = rounds[rounds.size() / 2];
        std::printf("signal cost %-18s %8.2f us per %u-frame buffer (best round %.2f us)\n", c.name, median, kFrames,
                    rounds.front());
        RecordProperty(std::string("us_per_buffer_") + c.name, std::to_string(median));
    }
}

}  // namespace
