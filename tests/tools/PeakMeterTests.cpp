/*
 * Feeds raw little-endian PCM bytes to a meter and checks the largest magnitude it finds per
 * channel, as a fraction of full scale. A meter is configured with a channel count and a sample
 * size first, because those decide how the bytes are cut into frames. It keeps two results: peaks
 * held since configuration, and recent peaks that start again from zero each time they are taken.
 * Bytes of an unfinished frame must carry over to the next call.
 */
#include "PeakMeter.h"

#include <gtest/gtest.h>

namespace {

struct LevelCase {
    WORD Bits;
    std::vector<BYTE> Frames;  // two channels
    double Left;
    double Right;
};

// GoogleTest finds this overload by argument lookup and shows it in failure messages in place of a
// dump of the struct's bytes.
void PrintTo(const LevelCase& value, std::ostream* out) { *out << value.Bits << " bits"; }

class PeakLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(PeakLevels, AreMeasuredPerChannelAgainstFullScale) {
    PeakMeter meter;
    ASSERT_TRUE(meter.Configure(2, GetParam().Bits));
    meter.Measure(GetParam().Frames.data(), GetParam().Frames.size());
    ASSERT_EQ(meter.Peaks().size(), 2u);
    // Full scale is the negative extreme: in 16 bits -32768 / 32768 gives exactly 1.0, while
    // 0x7FFF gives slightly less. The right channel's 0x4000 and 0xC000 both give 0.5.
    EXPECT_DOUBLE_EQ(meter.Peaks()[0], GetParam().Left);
    EXPECT_DOUBLE_EQ(meter.Peaks()[1], GetParam().Right);
}

// Each case: a frame with the left channel at the negative full scale, then frames with
// smaller values of both signs; the right channel peaks at half scale.
INSTANTIATE_TEST_SUITE_P(
    PeakMeter, PeakLevels,
    testing::Values(
        LevelCase{8, {0x00, 0x80, 0xA0, 0xC0, 0x90, 0x40}, 1.0, 0.5},
        LevelCase{16, {0x00, 0x80, 0x00, 0x00, 0x00, 0x20, 0x00, 0x40, 0xFF, 0x7F, 0x00, 0xC0}, 1.0, 0.5},
        LevelCase{24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x40, 0x00, 0x00, 0xF0,
                       0x00, 0x00, 0xC0},
                  1.0, 0.5},
        LevelCase{32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40,
                       0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0xC0},
                  1.0, 0.5}));

TEST(PeakMeter, SilenceReadsZero) {
    PeakMeter meter;
    ASSERT_TRUE(meter.Configure(1, 8));
    // 8-bit PCM is unsigned with its midpoint at 0x80, so these bytes are zero level. Read as
    // signed they would be full scale.
    const BYTE silence[] = {0x80, 0x80, 0x80};
    meter.Measure(silence, sizeof silence);
    EXPECT_EQ(meter.Peaks()[0], 0.0);
}

TEST(PeakMeter, TakesFramesSplitAcrossCalls) {
    // 24-bit stereo: the loud sample -0x600000 of the right channel is split between calls.
    const BYTE frames[] = {0x00, 0x00, 0x10, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00};
    PeakMeter whole;
    ASSERT_TRUE(whole.Configure(2, 24));
    whole.Measure(frames, sizeof frames);
    PeakMeter split;
    ASSERT_TRUE(split.Configure(2, 24));
    size_t offset = 0;
    // A frame is 6 bytes and the calls end at offsets 1, 5, 7, 11 and 12. The loud sample's top
    // byte, 0xA0 at offset 5, therefore arrives in the third call, together with the first byte of
    // the next frame.
    for (size_t chunk : {1u, 4u, 2u, 4u, 1u}) {
        split.Measure(frames + offset, chunk);
        offset += chunk;
    }
    ASSERT_EQ(offset, sizeof frames);
    EXPECT_EQ(split.Peaks(), whole.Peaks());
    EXPECT_DOUBLE_EQ(whole.Peaks()[0], 0.25);
    // 0x600000 / 0x800000 is 0.75, and the left channel's 0.25 comes from 0x200000 in the second
    // frame.
    EXPECT_DOUBLE_EQ(whole.Peaks()[1], 0.75);
}

TEST(PeakMeter, RecentPeaksStartOverAfterEachLook) {
    PeakMeter meter;
    ASSERT_TRUE(meter.Configure(1, 16));
    const BYTE loud[] = {0x00, 0x40};
    const BYTE quiet[] = {0x00, 0x10};
    meter.Measure(loud, sizeof loud);
    EXPECT_EQ(meter.TakeRecentPeaks(), std::vector<double>{0.5});
    meter.Measure(quiet, sizeof quiet);
    EXPECT_EQ(meter.TakeRecentPeaks(), std::vector<double>{0.125});
    // With nothing measured since the last look, the result is still one entry per channel, at
    // zero, not an empty vector.
    EXPECT_EQ(meter.TakeRecentPeaks(), std::vector<double>{0.0});
    EXPECT_EQ(meter.Peaks(), std::vector<double>{0.5});
}

TEST(PeakMeter, RefusesSampleSizesItCannotRead) {
    PeakMeter meter;
    for (WORD bits : {0, 4, 12, 20, 64}) {
        EXPECT_FALSE(meter.Configure(2, bits)) << bits;
        EXPECT_TRUE(meter.Peaks().empty());
    }
    EXPECT_FALSE(meter.Configure(0, 16));
    const BYTE data[] = {1, 2, 3, 4};
    // After a refused configuration there are no channels, so measuring must be harmless and leave
    // nothing to report.
    meter.Measure(data, sizeof data);
    EXPECT_TRUE(meter.TakeRecentPeaks().empty());
}

}  // namespace
