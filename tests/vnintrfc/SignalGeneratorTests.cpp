// The test signal made directly by its generator: every format byte for byte against
// the signal's definition, and its cost per buffer, printed as a figure (never asserted).
#include "DeviceSettings.h"
#include "SignalGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SignalCase {
    SignalKind signal;
    WORD channels;
    WORD bits;
    UINT32 rate = 48000;
    UINT32 frequency = 997;
    INT32 level = -6;
};

// Frame i as the signal's definition gives it.
void DefineFrame(const SignalCase& c, UINT64 i, std::vector<BYTE>& frame) {
    const UINT32 sampleBytes = c.bits / 8u;
    frame.assign(c.channels * sampleBytes, 0);
    if (c.signal == SignalKind::Counter) {
        for (size_t byte = 0; byte < frame.size() && byte < 8; ++byte) frame[byte] = static_cast<BYTE>(i >> (8 * byte));
        return;
    }
    const double fullScale = static_cast<double>((1LL << (c.bits - 1)) - 1);
    const double peak = fullScale * std::pow(10.0, c.level / 20.0);
    const UINT64 phase = c.frequency * i % c.rate;
    const long value = std::lround(peak * std::sin(2 * 3.14159265358979323846 * phase / c.rate));
    for (WORD channel = 0; channel < c.channels; ++channel) {
        BYTE* sample = &frame[channel * sampleBytes];
        if (c.bits == 8) {
            sample[0] = static_cast<BYTE>(value + 128);
        } else {
            for (UINT32 byte = 0; byte < sampleBytes; ++byte) sample[byte] = static_cast<BYTE>(static_cast<UINT32>(value) >> (8 * byte));
        }
    }
}

class SignalDefinition : public testing::TestWithParam<SignalCase> {};

// Calls of many lengths, so that a frame's bytes never depend on where a call starts or
// ends; long enough to wrap a 16-bit counter and every sine table here. Nothing is
// written past the frames asked for.
TEST_P(SignalDefinition, EveryFrameIsTheDefinedOne) {
    const SignalCase& c = GetParam();
    DeviceSettings settings = DefaultSettings();
    settings.Signal = c.signal;
    settings.Format = {c.rate, c.channels, c.bits};
    settings.SignalFrequency = c.frequency;
    settings.SignalLevel = c.level;
    SignalGenerator generator(settings);
    const UINT32 frameBytes = settings.Format.FrameBytes();
    constexpr BYTE kGuard = 0xA5;
    UINT64 index = 0;
    std::vector<BYTE> defined;
    for (const UINT32 frames : {1u, 2u, 3u, 2400u, 4801u, 65536u}) {
        std::vector<BYTE> out(static_cast<size_t>(frames + 1) * frameBytes, kGuard);
        ASSERT_EQ(generator.Produce(out.data(), frames), frames);
        for (UINT32 frame = 0; frame < frames; ++frame, ++index) {
            DefineFrame(c, index, defined);
            ASSERT_TRUE(std::equal(defined.begin(), defined.end(), out.begin() + static_cast<size_t>(frame) * frameBytes))
                << "frame " << index;
        }
        ASSERT_TRUE(std::all_of(out.end() - frameBytes, out.end(), [](BYTE b) { return b == kGuard; }))
            << "written past the " << frames << " frames asked for";
    }
}

std::vector<SignalCase> EveryFormat() {
    std::vector<SignalCase> cases;
    for (const SignalKind signal : {SignalKind::Counter, SignalKind::Sine}) {
        for (WORD channels = 1; channels <= 8; ++channels) {
            for (const WORD bits : {8, 16, 24, 32}) cases.push_back({signal, channels, bits});
        }
    }
    // A table of 441 frames, wrapped inside one call, at full scale; a tone close to
    // half the rate; a level so low that the sine rounds to a few steps.
    cases.push_back({SignalKind::Sine, 2, 16, 44100, 1000, 0});
    cases.push_back({SignalKind::Sine, 1, 24, 8000, 3999, -1});
    cases.push_back({SignalKind::Sine, 3, 32, 96000, 12345, -120});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, SignalDefinition, testing::ValuesIn(EveryFormat()),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             const SignalCase& c = info.param;
                             return std::string(c.signal == SignalKind::Counter ? "Counter" : "Sine") + "_" +
                                    std::to_string(c.channels) + "ch_" + std::to_string(c.bits) + "bit_" +
                                    std::to_string(c.rate) + "Hz_" + std::to_string(c.frequency) + "Hz_" +
                                    std::to_string(-c.level) + "dB";
                         });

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
