/*
 * Drives a CaptureRing through writes, reads, waits, locks and closes, and checks its results
 * together with the counters it feeds. The fixture opens a ring of 10 four-byte frames on a
 * hand-moved clock, and Frames gives numbered byte patterns, so a comparison shows which frames
 * survived and in what order. The wait tests put a reader on a second thread and wake it by data,
 * cancel or close. The last two groups use a ring that gets frames from a producer on demand, and
 * one whose waiting reader makes the due period itself.
 */
#include "CaptureRing.h"

#include "CaseName.h"
#include "Event.h"
#include "Handles.h"
#include "ManualClock.h"
#include "Timing.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr UINT32 kFrameBytes = 4;
constexpr UINT32 kCapacityFrames = 10;

// Frames numbered from first, one byte pattern per frame.
std::vector<BYTE> Frames(UINT32 first, UINT32 count) {
    std::vector<BYTE> bytes;
    for (UINT32 frame = first; frame < first + count; ++frame) {
        // Frame 3 becomes 0x30 0x31 0x32 0x33. The cast drops the high bits, so frame 16 looks
        // like frame 0; frames 16 apart cannot be told from each other.
        for (UINT32 byte = 0; byte < kFrameBytes; ++byte) bytes.push_back(static_cast<BYTE>(frame * 16 + byte));
    }
    return bytes;
}

class CaptureRingTest : public testing::Test {
protected:
    void SetUp() override { ring.Open(kFrameBytes, kCapacityFrames); }

    // The temporary vector lives until the end of the full expression, so the pointer is valid for
    // the whole ring.Write call.
    void Write(UINT32 first, UINT32 count) { ring.Write(Frames(first, count).data(), count, 0); }
    // Takes everything out of the ring: the buffer is sized by Available, and the true argument
    // makes the read consume what it copies.
    std::vector<BYTE> ReadAll() {
        std::vector<BYTE> out(ring.Available());
        UINT32 copied = 0;
        EXPECT_EQ(ring.Read(out.data(), static_cast<UINT32>(out.size()), true, &copied), S_OK);
        out.resize(copied);
        return out;
    }

    ManualClock clock;
    CounterSink counts;
    // Declared after the clock and the sink it is built with, so both exist before it and are
    // destroyed after it.
    CaptureRing ring{clock, counts};
};

struct OverrunCase {
    const char* name;
    std::vector<UINT32> writes;  // frames per write, numbered on
    UINT32 firstKept;            // the oldest frame that survives
    UINT64 overrunFrames;
    // Writes that pushed frames out, not frames. For {3, 3, 3, 3, 3} the fourth write drops 2 and
    // the fifth drops 3, giving 5 overrun frames in 2 overruns.
    UINT32 overruns;
};

class CaptureRingOverrun : public CaptureRingTest, public testing::WithParamInterface<OverrunCase> {};

TEST_P(CaptureRingOverrun, DropsTheOldestWholeFramesAndCountsThem) {
    const OverrunCase& test = GetParam();
    UINT32 next = 0;
    for (UINT32 count : test.writes) {
        Write(next, count);
        next += count;
    }
    // With writes of 7, 7 and 7, next is 21 and the oldest survivor is 11, so the full 10 frames
    // are kept.
    const UINT32 kept = next - test.firstKept;
    EXPECT_EQ(ring.Available(), kept * kFrameBytes);
    EXPECT_EQ(ReadAll(), Frames(test.firstKept, kept));
    CounterTotals& counters = counts.Device();
    // Dropped frames count as captured too: writes of 2 and 25 give 27 captured, 17 overrun and 10
    // read. One overrun covers both the 2 old frames and the first 15 of the large write.
    EXPECT_EQ(counters.FramesCaptured, next);
    EXPECT_EQ(counters.OverrunFrames, test.overrunFrames);
    EXPECT_EQ(counters.Overruns, test.overruns);
    EXPECT_EQ(counters.FramesRead, kept);
}

INSTANTIATE_TEST_SUITE_P(Writes, CaptureRingOverrun,
                         testing::Values(OverrunCase{"Fits", {4, 6}, 0, 0, 0},
                                         OverrunCase{"OneOver", {4, 6, 1}, 1, 1, 1},
                                         OverrunCase{"ManySmall", {3, 3, 3, 3, 3}, 5, 5, 2},
                                         OverrunCase{"WrapsTwice", {7, 7, 7}, 11, 11, 2},
                                         OverrunCase{"LargerThanTheRing", {2, 25}, 17, 17, 1}),
                         CaseName());

TEST_F(CaptureRingTest, ReadCopiesAtMostTheAskedCountInWholeFrames) {
    Write(0, 6);
    // The filler 0xEE is outside the patterns of frames 0 to 5, which end at 0x53, so a byte
    // written past the copied count shows.
    std::vector<BYTE> out(64, 0xEE);
    UINT32 copied = 99;
    // 10 bytes ask for two and a half frames: two are copied, the rest stays.
    ASSERT_EQ(ring.Read(out.data(), 10, true, &copied), S_OK);
    EXPECT_EQ(copied, 2 * kFrameBytes);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + copied), Frames(0, 2));
    EXPECT_EQ(out[copied], 0xEE);
    // Less than one frame is asked for: the read succeeds, copies nothing and leaves the remaining
    // frames in place.
    ASSERT_EQ(ring.Read(out.data(), 3, true, &copied), S_OK);
    EXPECT_EQ(copied, 0u);
    ASSERT_EQ(ring.Read(out.data(), 64, true, &copied), S_OK);
    EXPECT_EQ(copied, 4 * kFrameBytes);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + copied), Frames(2, 4));
    ASSERT_EQ(ring.Read(out.data(), 64, true, &copied), S_OK);
    EXPECT_EQ(copied, 0u);
}

TEST_F(CaptureRingTest, EachWriteIsStampedWithTheClockBesideTheSourcesTimes) {
    clock.Advance(500);
    // The capture time 300 and the device time 200 come from the caller; the write time 500 comes
    // from the ring's clock.
    ring.Write(Frames(0, 2).data(), 2, 300, 200);
    RingPosition counters = ring.Position();
    EXPECT_EQ(counters.LastCaptureTime, 300);
    EXPECT_EQ(counters.LastWriteTime, 500);
    EXPECT_EQ(counters.LastDeviceTime, 200);
    // Silence comes from no packet.
    clock.Advance(100);
    ring.WriteSilence(1, 0, 550);
    counters = ring.Position();
    EXPECT_EQ(counters.LastCaptureTime, 550);
    EXPECT_EQ(counters.LastWriteTime, 600);
    // The 200 of the earlier packet must not linger, or the silence would seem to have a device
    // time.
    EXPECT_EQ(counters.LastDeviceTime, 0);
}

TEST_F(CaptureRingTest, PeekLeavesTheBytesAndFlushDropsThemUncounted) {
    Write(0, 3);
    std::vector<BYTE> out(12);
    UINT32 copied = 0;
    // Passing false makes this a peek: the frames stay available and FramesRead stays 0.
    ASSERT_EQ(ring.Read(out.data(), 12, false, &copied), S_OK);
    EXPECT_EQ(out, Frames(0, 3));
    EXPECT_EQ(ring.Available(), 12u);
    ring.Flush();
    EXPECT_EQ(ring.Available(), 0u);
    CounterTotals& counters = counts.Device();
    // Flushed frames have a counter of their own, so they show up neither as overrun nor as read.
    EXPECT_EQ(counters.FramesFlushed, 3u);
    EXPECT_EQ(counters.OverrunFrames, 0u);
    EXPECT_EQ(counters.FramesRead, 0u);
}

TEST_F(CaptureRingTest, AClosedRingHasNothingAndRefusesReads) {
    Write(0, 3);
    ring.Close();
    UINT32 copied = 7;
    BYTE out[16];
    EXPECT_EQ(ring.Available(), 0u);
    // The count is set to 0 even on failure, replacing the 7, so a caller that looks only at the
    // count sees no data.
    EXPECT_EQ(ring.Read(out, sizeof out, true, &copied), VN_E_NOT_OPEN);
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(ring.Wait(INFINITE), VN_E_NOT_OPEN);
    // A write to a closed ring is dropped without an error, and does not open it again.
    Write(3, 1);
    EXPECT_EQ(ring.Available(), 0u);
}

TEST_F(CaptureRingTest, WaitReturnsAtOnceWhileDataIsReady) {
    Write(0, 1);
    EXPECT_EQ(ring.Wait(INFINITE), S_OK);
}

TEST_F(CaptureRingTest, WaitEndsWhenDataArrivesFromAnotherThread) {
    std::thread writer([this] {
        // Written only once the reader is asleep: the wait must be what ends.
        Sleep(50);
        Write(0, 1);
    });
    EXPECT_EQ(ring.Wait(kHangGuardMs), S_OK);
    writer.join();
}

TEST_F(CaptureRingTest, ACancelFromAnotherThreadEndsABlockedWait) {
    HRESULT waited = E_FAIL;
    // A thread join has no time-out, so the waiter signals this event and the test can bound how
    // long it waits for it.
    UniqueHandle done(NewEvent(EventReset::Manual));
    std::thread waiter([&] {
        waited = ring.Wait(INFINITE);
        SetEvent(done.get());
    });
    // Meant to find the waiter asleep; a cancel that comes first is kept for its wait.
    Sleep(50);
    ring.CancelWaits();
    ASSERT_EQ(WaitForSingleObject(done.get(), kHangGuardMs), WAIT_OBJECT_0);
    // Joining before the result is read makes the waiter's write to it visible here.
    waiter.join();
    EXPECT_EQ(waited, VN_S_CANCELLED);
    // The cancel was used up: the next wait blocks until its own time-out.
    EXPECT_EQ(ring.Wait(1), VN_S_TIMEOUT);
}

TEST_F(CaptureRingTest, ACancelWithoutAWaiterEndsTheNextWaitOnly) {
    ring.CancelWaits();
    // A cancel with nobody waiting is remembered. Without that, this endless wait on an empty ring
    // would hang.
    EXPECT_EQ(ring.Wait(INFINITE), VN_S_CANCELLED);
    EXPECT_EQ(ring.Wait(1), VN_S_TIMEOUT);
}

TEST_F(CaptureRingTest, AnEndedSourceEndsTheWaitOnceItsDataIsRead) {
    Write(0, 1);
    ring.MarkEnded();
    // Data goes before the end mark: the wait reports S_OK while a frame is left and VN_S_ENDED
    // only after it is read.
    EXPECT_EQ(ring.Wait(INFINITE), S_OK);
    ReadAll();
    EXPECT_EQ(ring.Wait(INFINITE), VN_S_ENDED);
}

TEST_F(CaptureRingTest, CloseEndsAWaitInProgress) {
    HRESULT waited = E_FAIL;
    std::thread waiter([&] { waited = ring.Wait(INFINITE); });
    // Gives the waiter time to block. If Close still comes first, the wait returns the same code,
    // so the result does not depend on the timing.
    Sleep(50);
    ring.Close();
    waiter.join();
    EXPECT_EQ(waited, VN_E_NOT_OPEN);
}

TEST_F(CaptureRingTest, LockIsPerThreadAndUnlockWithoutItIsRefused) {
    EXPECT_EQ(ring.Unlock(), VN_E_NOT_LOCKED);
    ASSERT_EQ(ring.Lock(), S_OK);
    // The lock nests: the same thread may take it again, and must then unlock twice to free it.
    ASSERT_EQ(ring.Lock(), S_OK);
    HRESULT foreign = S_OK;
    std::thread other([&] { foreign = ring.Unlock(); });
    // The other thread blocks until the lock is free, then finds it is not its own.
    EXPECT_EQ(ring.Unlock(), S_OK);
    // One of the two locks is still held. A wait by the owner is refused at once instead of
    // reporting a time-out.
    EXPECT_EQ(ring.Wait(0), VN_E_LOCKED);
    EXPECT_EQ(ring.Unlock(), S_OK);
    // The join must follow the last unlock, because the other thread is blocked until then and
    // joining sooner would deadlock.
    other.join();
    EXPECT_EQ(foreign, VN_E_NOT_LOCKED);
    EXPECT_EQ(ring.Unlock(), VN_E_NOT_LOCKED);
    EXPECT_EQ(ring.Wait(0), VN_S_TIMEOUT);
}

// Numbers its frames on from call to call, so a skipped or repeated production shows in the bytes.
class Counting : public FrameProducer {
public:
    UINT32 Produce(BYTE* out, UINT32 frames) override {
        const std::vector<BYTE> made = Frames(next_, frames);
        memcpy(out, made.data(), made.size());
        next_ += frames;
        return frames;
    }

private:
    UINT32 next_ = 0;
};

TEST(CaptureRingOnDemand, IsAlwaysReadyAndServesFramesInOrder) {
    Counting producer;
    ManualClock clock;
    CounterSink counts;
    CaptureRing ring(clock, counts);
    ring.Open(kFrameBytes, kCapacityFrames, &producer);
    // Nothing has been written, yet a ring with a producer reports its full capacity of 40 bytes.
    EXPECT_EQ(ring.Available(), kCapacityFrames * kFrameBytes);
    EXPECT_EQ(ring.Wait(INFINITE), S_OK);
    std::vector<BYTE> out(3 * kFrameBytes);
    UINT32 copied = 0;
    ASSERT_EQ(ring.Read(out.data(), static_cast<UINT32>(out.size()), true, &copied), S_OK);
    EXPECT_EQ(out, Frames(0, 3));
    ASSERT_EQ(ring.Read(out.data(), static_cast<UINT32>(out.size()), true, &copied), S_OK);
    EXPECT_EQ(out, Frames(3, 3));
    EXPECT_EQ(counts.Device().FramesRead, 6u);
    EXPECT_EQ(counts.Device().OverrunFrames, 0u);
}

// One period of one frame, due at a time the test chooses; it notes the thread that made it.
class OnePeriodDue : public DuePeriods {
public:
    OnePeriodDue(CaptureRing& ring, INT64 deadline) : ring_(ring), deadline_(deadline) {}
    INT64 NextDeadline() override { return deadline_; }
    void WriteDue(INT64 now) override {
        // Makes the period once at most. A Windows thread id is never 0, so a nonzero madeBy_ also
        // serves as the mark that it is done.
        if (madeBy_ != 0 || now < deadline_) return;
        madeBy_ = GetCurrentThreadId();
        // Stamped with the time the period was due, not with the possibly later time it was made.
        ring_.Write(Frames(0, 1).data(), 1, deadline_);
    }
    DWORD MadeBy() const { return madeBy_; }

private:
    CaptureRing& ring_;
    INT64 deadline_;
    DWORD madeBy_ = 0;
};

enum class WhileAsleep { Nothing, Cancel, Close };

struct PacedWaitCase {
    const char* name;
    INT64 dueInMs;
    WhileAsleep action;
    DWORD timeoutMs;
    HRESULT expected;
};

class CaptureRingPacedByReader : public testing::TestWithParam<PacedWaitCase> {};

// On the library's own clock, with no feed thread at all: the waiting reader sleeps on
// a timer of its own towards the period, and makes it, or is woken from that sleep.
TEST_P(CaptureRingPacedByReader, SleepsTowardsThePeriodAndMakesItOrIsWoken) {
    const PacedWaitCase& test = GetParam();
    PerformanceClock clock;
    CounterSink counts;
    CaptureRing ring(clock, counts);
    ring.Open(kFrameBytes, kCapacityFrames);
    // The clock has 10000 units to the millisecond, so 100 ms becomes 1000000 units from now.
    OnePeriodDue due(ring, clock.Now() + test.dueInMs * 10000);
    ring.Pace(&due, true);
    HRESULT waited = E_FAIL;
    DWORD reader = 0;
    std::thread waiter([&] {
        reader = GetCurrentThreadId();
        waited = ring.Wait(test.timeoutMs);
    });
    // Meant to find the reader asleep; a cancel or a close that comes first ends its wait too.
    Sleep(50);
    if (test.action == WhileAsleep::Cancel) ring.CancelWaits();
    if (test.action == WhileAsleep::Close) ring.Close();
    waiter.join();
    EXPECT_EQ(waited, test.expected);
    // Matching thread ids prove that the waiting thread made the period inside its own Wait. For
    // the other outcomes the id must still be 0: the period was not made.
    EXPECT_EQ(due.MadeBy(), test.expected == S_OK ? reader : 0u);
    // Locals are destroyed in reverse order, so due goes before ring; detaching it first leaves
    // the ring no pointer to a dead object.
    ring.Pace(nullptr, false);
}

// Far enough away that the period cannot come due during a test. It is 64 bits wide because its
// product with 10000 is 36000000000, too large for 32 bits.
constexpr INT64 kAnHourMs = 3600 * 1000;

INSTANTIATE_TEST_SUITE_P(Cases, CaptureRingPacedByReader, testing::Values(
    PacedWaitCase{"TheReaderMakesThePeriodOnceItIsDue", 100, WhileAsleep::Nothing, kHangGuardMs, S_OK},
    PacedWaitCase{"ACancelEndsTheSleep", kAnHourMs, WhileAsleep::Cancel, INFINITE, VN_S_CANCELLED},
    PacedWaitCase{"CloseEndsTheSleep", kAnHourMs, WhileAsleep::Close, INFINITE, VN_E_NOT_OPEN},
    PacedWaitCase{"ATimeOutEndsTheSleep", kAnHourMs, WhileAsleep::Nothing, 200, VN_S_TIMEOUT}),
    CaseName());

}  // namespace
