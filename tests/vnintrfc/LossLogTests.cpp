/*
 * Checks LossLog by itself, with no device. Begin gives a loss its index, AddSilence and End act
 * on that index, and Get reads the record back; the tests cover the totals, the records dropped
 * for newer ones, Reset and the refusals.
 */
#include "LossLog.h"

#include "Results.h"

#include <gtest/gtest.h>

namespace {

VNDEVICELOSS Sized() {
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    return loss;
}

// More losses than are kept: all are counted, the newest can be read, and a loss that
// goes on while newer ones begin (another device's) keeps its own silence.
TEST(LossLog, CountsEveryLossAndKeepsTheNewest) {
    LossLog log;
    const UINT32 first = log.Begin(100);
    // With loss 0 above this makes VN_LOSSES_KEPT + 6 losses, so records 0 to 5 make way and 6 is
    // the oldest still readable.
    for (UINT32 loss = 1; loss < VN_LOSSES_KEPT + 6; ++loss) {
        const UINT32 index = log.Begin(1000 * loss);
        EXPECT_EQ(index, loss);
        log.AddSilence(index, loss);
        log.End(index);
    }
    log.AddSilence(first, 7);
    const UINT32 count = VN_LOSSES_KEPT + 6;
    EXPECT_EQ(log.Count(), count);
    // Loss n adds n frames, so losses 1 to count - 1 sum to (count - 1) * count / 2; the 7 belong
    // to loss 0, whose record is already gone.
    EXPECT_EQ(log.SilenceFrames(), 7u + (count - 1) * count / 2);

    VNDEVICELOSS loss = Sized();
    EXPECT_EQ(log.Get(first, &loss), VN_E_LOSS_NOT_KEPT);
    EXPECT_EQ(log.Get(5, &loss), VN_E_LOSS_NOT_KEPT);
    ASSERT_EQ(log.Get(6, &loss), S_OK);
    EXPECT_EQ(loss.Size, sizeof loss);
    EXPECT_EQ(loss.FirstFrame, 6000u);
    EXPECT_EQ(loss.Frames, 6u);
    EXPECT_EQ(loss.Ongoing, 0u);
    ASSERT_EQ(log.Get(count - 1, &loss), S_OK);
    EXPECT_EQ(loss.FirstFrame, 1000u * (count - 1));
    EXPECT_EQ(log.Get(count, &loss), HResultFromWin32(ERROR_NO_MORE_ITEMS));

    log.Reset();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(log.SilenceFrames(), 0u);
    EXPECT_EQ(log.Get(0, &loss), HResultFromWin32(ERROR_NO_MORE_ITEMS));
}

TEST(LossLog, AnOngoingLossSaysSoAndARecordTooSmallIsRefused) {
    LossLog log;
    log.AddSilence(log.Begin(48000), 960);
    VNDEVICELOSS loss = Sized();
    ASSERT_EQ(log.Get(0, &loss), S_OK);
    EXPECT_NE(loss.Ongoing, 0u);
    EXPECT_EQ(loss.Frames, 960u);
    EXPECT_EQ(log.Get(0, nullptr), E_POINTER);
    VNDEVICELOSS small = Sized();
    small.Size = sizeof small - 1;
    EXPECT_EQ(log.Get(0, &small), E_INVALIDARG);
}

}  // namespace
