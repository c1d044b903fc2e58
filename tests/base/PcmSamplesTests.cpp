#include "PcmSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Every size against LoadSample over varied bytes, with each channel's most negative
// sample and a channel whose earlier largest stands.
TEST(PcmSamples, LargestMagnitudesAreThoseOfTheLoadedSamples) {
    constexpr WORD kChannels = 3;
    constexpr UINT32 kFrames = 64;
    for (WORD bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const WORD sampleBytes = bits / 8;
        std::vector<BYTE> frames(static_cast<size_t>(kFrames) * kChannels * sampleBytes);
        UINT32 seed = 12345;
        for (BYTE& byte : frames) {
            seed = seed * 1103515245 + 12345;
            byte = static_cast<BYTE>(seed >> 16);
        }
        // Channel 1 of frame 7: the most negative sample of the size.
        StoreSample(&frames[(7 * kChannels + 1) * sampleBytes], bits, bits == 32 ? INT32_MIN : -(1 << (bits - 1)));
        UINT32 expected[kChannels] = {0, 0, 0xFFFFFFFFu};
        for (UINT32 frame = 0; frame < kFrames; ++frame) {
            for (WORD channel = 0; channel < 2; ++channel) {
                const LONGLONG value = LoadSample(&frames[(frame * kChannels + channel) * sampleBytes], bits);
                expected[channel] = std::max(expected[channel], static_cast<UINT32>(std::llabs(value)));
            }
        }
        UINT32 largest[kChannels] = {0, 0, 0xFFFFFFFFu};
        RaiseLargestMagnitudes(frames.data(), kFrames, kChannels, bits, largest);
        EXPECT_EQ(largest[0], expected[0]);
        EXPECT_EQ(largest[1], 1u << (bits - 1));
        EXPECT_EQ(largest[1], expected[1]);
        EXPECT_EQ(largest[2], 0xFFFFFFFFu);
    }
}

}  // namespace
