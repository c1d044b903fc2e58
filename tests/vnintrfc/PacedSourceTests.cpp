/*
 * Drives the test signal source mostly on a manual clock, so that frame counts follow from the
 * time advanced. The fixture opens the device, moves the clock and waits until the pacing thread
 * sleeps again, and only then do the tests look at counts, positions and bytes. With the counter
 * signal a frame carries its own number, which shows exactly which frames were kept, lost or
 * passed over. The last tests use the real clock and check bounds instead of exact arrival times.
 */
#include "CaseName.h"
#include "Event.h"
#include "Handles.h"
#include "ManualClock.h"
#include "PcmSamples.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr INT64 kMillisecond = 10000;
constexpr INT64 kSecond = 1000 * kMillisecond;

class TestSignalTest : public testing::Test {
protected:
    // With the reader there from the start, as a host that keeps reading.
    void Open() {
        OpenUnread();
        Available();
    }
    void OpenUnread() {
        ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
        // From here the pacing thread sleeps towards its first deadline, so a following Advance
        // meets a thread that is already waiting.
        ASSERT_TRUE(clock->WaitUntilIdle());
    }
    void Advance(INT64 ticks) {
        clock->Advance(ticks);
        ASSERT_TRUE(clock->WaitUntilIdle());
    }
    // Asking how much is there counts as a reader's call, just as reading does; tests use it to
    // show that the reader is present without taking frames.
    UINT32 Available() {
        UINT32 available = 0;
        EXPECT_EQ(device->GetAvailable(&available), S_OK);
        return available;
    }

    // Declared before device, whose initializer uses it. Both exist before a test body sets its
    // variables, so the tests rely on settings being read at a later call, not when the device is
    // made.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ComPtr<IRecordingDevice> device = NewDevice(clock);
};

TEST_F(TestSignalTest, DeliversOnePeriodAtTheEndOfEachPeriod) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    Open();
    EXPECT_EQ(Available(), 0u);
    // One tick short of the 10 ms period, so nothing may be there yet; the next tick brings 480
    // frames of 4 bytes (48000 Hz, stereo, 16 bits).
    Advance(10 * kMillisecond - 1);
    EXPECT_EQ(Available(), 0u);
    Advance(1);
    EXPECT_EQ(Available(), 480u * 4);
    Advance(30 * kMillisecond);
    EXPECT_EQ(Available(), 4 * 480u * 4);

    UINT64 frames = 0;
    INT64 time = 0;
    ASSERT_EQ(device->GetPosition(&frames, &time), S_OK);
    EXPECT_EQ(frames, 4 * 480u);
    EXPECT_EQ(time, 40 * kMillisecond);

    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    ASSERT_EQ(bytes.size(), 4 * 480u * 4);
    for (UINT32 frame = 0; frame < 4 * 480; ++frame) ASSERT_EQ(CounterOf(&bytes[frame * 4], 4), frame);
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_EQ(clock->Sleepers(), 0);
}

TEST_F(TestSignalTest, APeriodWrittenLateKeepsItsDeadlineAndTellsWhenItWasWritten) {
    Open();
    // One period was due at 10 ms and the next is due at 20, so the thread that wakes at 15 writes
    // exactly one: its CaptureTime is the deadline, its WriteTime the wake-up.
    Advance(15 * kMillisecond);
    const VNSTREAMPOSITION position = StreamPosition(device.get());
    EXPECT_EQ(position.FramesCaptured, 480u);
    EXPECT_EQ(position.FramesTaken, 0u);
    EXPECT_EQ(position.CaptureTime, 10 * kMillisecond);
    EXPECT_EQ(position.WriteTime, 15 * kMillisecond);
    EXPECT_EQ(position.DeviceTime, 0);
    EXPECT_EQ(ReadAvailable(device.get()).size(), 480u * 4);
    EXPECT_EQ(StreamPosition(device.get()).FramesTaken, 480u);
}

TEST_F(TestSignalTest, ThePeriodSettingSetsTheStep) {
    ScopedVariable setting(VN_ENV_PERIOD_MS, L"25");
    Open();
    Advance(24 * kMillisecond);
    EXPECT_EQ(Available(), 0u);
    Advance(kMillisecond);
    EXPECT_EQ(Available(), 1200u * 4);
    UINT32 capacity = 0;
    UINT32 period = 0;
    ASSERT_EQ(device->GetBufferSize(&capacity, &period), S_OK);
    EXPECT_EQ(capacity, 24000u * 4);
    EXPECT_EQ(period, 1200u * 4);
}

TEST_F(TestSignalTest, AReaderThatFallsBehindLosesTheOldestFramesCounted) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ScopedVariable buffer(VN_ENV_BUFFER_MS, L"100");
    Open();
    // Never away as long as the ring holds.
    Advance(90 * kMillisecond);
    // Without this call the reader would be away for 150 ms, longer than the 100 ms ring, and most
    // of the frames still held would be passed over as stale.
    Available();
    Advance(60 * kMillisecond);
    EXPECT_EQ(Available(), 4800u * 4);
    const VNRECORDINGSTATISTICS statistics = Statistics(device.get());
    // 150 ms make 7200 frames for a ring of 4800. The first ten periods fill it, and each of the
    // last five pushes out 480 old frames: 2400 frames in 5 overruns.
    EXPECT_EQ(statistics.FramesCaptured, 7200u);
    EXPECT_EQ(statistics.OverrunFrames, 2400u);
    EXPECT_EQ(statistics.Overruns, 5u);
    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    ASSERT_EQ(bytes.size(), 4800u * 4);
    for (UINT32 frame = 0; frame < 4800; ++frame) ASSERT_EQ(CounterOf(&bytes[frame * 4], 4), 2400u + frame);
    EXPECT_EQ(Statistics(device.get()).FramesRead, 4800u);
}

VNRECORDINGSTATISTICSEX StatisticsEx(IRecordingDevice* device) {
    ComPtr<IRecordingStatistics> statistics;
    VNRECORDINGSTATISTICSEX counters{};
    counters.Size = sizeof counters;
    EXPECT_EQ(device->QueryInterface(IID_IRecordingStatistics, statistics.put_void()), S_OK);
    if (statistics) {
        EXPECT_EQ(statistics->GetStatisticsEx(&counters), S_OK);
    }
    return counters;
}

// Where the reads of the steps before the last one run.
enum class EarlierReads {
    ThisThread,
    // Each on a thread of its own that has ended by the last read, as a pin's worker at a stop.
    EndedThreads,
    // On a thread that lives on until the case ends.
    LivingThread,
};

struct ArrivalCase {
    const char* name;
    // Of the clock, in ms: the reader calls after each step but the last.
    std::vector<INT64> steps;
    UINT64 firstFrame;  // the counter of the first frame it gets
    // Counted since the open: in cases with several steps it includes the 480 frames that the
    // first read, at 20 ms, passes over.
    UINT64 staleFrames;
    UINT64 overrunFrames;
    // After the read of this step, the host ends the reader's wait, as at a stop.
    int cancelAfter = -1;
    EarlierReads earlier = EarlierReads::ThisThread;
};

// Reads the device on another thread, which ends with the read or lives on until this goes.
class OtherThreadReads {
public:
    explicit OtherThreadReads(bool livesOn) : livesOn_(livesOn) {}
    OtherThreadReads(const OtherThreadReads&) = delete;
    OtherThreadReads& operator=(const OtherThreadReads&) = delete;
    ~OtherThreadReads() {
        SetEvent(release_.get());
        for (std::thread& thread : threads_) thread.join();
    }

    // Returns only when the read is over, so reads on different threads never overlap. The event
    // done lives on this stack: the new thread may not touch it after setting it, since Read then
    // goes on and destroys it.
    void Read(IRecordingDevice* device) {
        UniqueHandle done(NewEvent(EventReset::Manual));
        threads_.emplace_back([this, device, &done] {
            ReadAvailable(device);
            SetEvent(done.get());
            if (livesOn_) WaitForSingleObject(release_.get(), INFINITE);
        });
        WaitForSingleObject(done.get(), INFINITE);
        // A living thread stays parked on release_ until the destructor; otherwise the join makes
        // sure that the thread has ended before the next read starts.
        if (livesOn_) return;
        threads_.back().join();
        threads_.pop_back();
    }

private:
    bool livesOn_;
    UniqueHandle release_{NewEvent(EventReset::Manual)};
    std::vector<std::thread> threads_;
};

class ReaderArrival : public TestSignalTest, public testing::WithParamInterface<ArrivalCase> {};

// The ring holds 500 ms, a period is 480 frames.
TEST_P(ReaderArrival, FindsNoAudioOlderThanOnePeriodAndTheRestCountedStale) {
    const ArrivalCase& test = GetParam();
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    // Open would call Available and so make the reader arrive at once; here the first arrival is
    // part of the case.
    OpenUnread();
    OtherThreadReads others(test.earlier == EarlierReads::LivingThread);
    for (size_t step = 0; step < test.steps.size(); ++step) {
        Advance(test.steps[step] * kMillisecond);
        if (step + 1 < test.steps.size()) {
            if (test.earlier == EarlierReads::ThisThread) {
                ReadAvailable(device.get());
            } else {
                others.Read(device.get());
            }
        }
        if (static_cast<int>(step) == test.cancelAfter) {
            ASSERT_EQ(device->WaitForData(0, 0), S_OK);
        }
    }
    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(CounterOf(&bytes[0], 4), test.firstFrame);
    const VNRECORDINGSTATISTICSEX counters = StatisticsEx(device.get());
    EXPECT_EQ(counters.StaleFrames, test.staleFrames);
    EXPECT_EQ(counters.Counters.OverrunFrames, test.overrunFrames);
    const VNSTREAMPOSITION position = StreamPosition(device.get());
    // Frames passed over as stale or lost to an overrun count as taken too, so after reading
    // everything the two positions meet.
    EXPECT_EQ(position.FramesTaken, position.FramesCaptured);
    // Every captured frame is in exactly one count: after 700 ms, 33600 = 480 read + 9600 overrun
    // + 23520 stale.
    EXPECT_EQ(counters.Counters.FramesCaptured,
              counters.Counters.FramesRead + counters.Counters.OverrunFrames + counters.StaleFrames);
}

// The steps convert at 48 frames per ms. An arriving reader gets the newest 480 frames: after 200
// ms, 9600 are captured, so it starts at 9120. Away for 500 ms it is still the same reader and
// goes on at 960; away for 510 ms it finds 25440 captured and starts at 24960. An ended wait or an
// ended thread makes the next read an arrival after only 200 ms, but within one period there is
// nothing older to pass over. While the first thread lives, a read from another continues where
// that one stopped.
INSTANTIATE_TEST_SUITE_P(Readers, ReaderArrival, testing::Values(
    ArrivalCase{"FirstReadAfterOpen", {200}, 9120, 9120, 0},
    ArrivalCase{"FirstReadWhenTheRingHasOverrun", {700}, 33120, 23520, 9600},
    ArrivalCase{"AwayAsLongAsTheRingHolds", {20, 500}, 960, 480, 0},
    ArrivalCase{"AwayLongerThanTheRingHolds", {20, 510}, 24960, 24000, 480},
    ArrivalCase{"BackAfterItsWaitWasEnded", {20, 200}, 10080, 9600, 0, 0},
    ArrivalCase{"ReadOnceMoreAtOnceThenBackAfterItsWaitWasEnded", {20, 0, 200}, 10080, 9600, 0, 0},
    ArrivalCase{"BackWithinAPeriodOfItsWaitEnded", {20, 10}, 960, 480, 0, 0},
    ArrivalCase{"KeptReadingAfterAStrayCancel", {20, 10, 10, 10}, 1920, 480, 0, 0},
    ArrivalCase{"BackOnAnotherThreadOnceItsOwnEnded", {20, 200}, 10080, 9600, 0, -1, EarlierReads::EndedThreads},
    ArrivalCase{"BackOnAnotherThreadWithinAPeriodOfItsLastRead", {20, 10}, 960, 480, 0, -1,
                EarlierReads::EndedThreads},
    ArrivalCase{"KeptReadingOnThreadsThatEnd", {20, 10, 10, 10}, 1920, 480, 0, -1, EarlierReads::EndedThreads},
    ArrivalCase{"BackOnAnotherThreadWhileItsOwnLives", {20, 200}, 960, 480, 0, -1, EarlierReads::LivingThread}),
    CaseName());

TEST_F(TestSignalTest, CloseStopsThePacingThreadAndAnotherOpenStartsAfresh) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    Open();
    Advance(20 * kMillisecond);
    ASSERT_EQ(device->Close(), S_OK);
    EXPECT_EQ(clock->Sleepers(), 0);
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    EXPECT_EQ(device->Close(), S_FALSE);
    // The clock already stands at 20 ms: the new stream counts its periods from its own open, so
    // its first period falls due 10 ms later.
    Open();
    EXPECT_EQ(Statistics(device.get()).FramesCaptured, 0u);
    Advance(10 * kMillisecond);
    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    ASSERT_EQ(bytes.size(), 480u * 4);
    EXPECT_EQ(CounterOf(&bytes[0], 4), 0u);
}

struct SineCase {
    const wchar_t* rate;
    const wchar_t* channels;
    const wchar_t* bits;
};

class TestSignalSine : public TestSignalTest, public testing::WithParamInterface<SineCase> {};

// 8-bit samples are unsigned with 128 as zero. Wider ones are little-endian: the bytes go to the
// top of a 32-bit word, and the signed shift back down extends the sign. For 24 bits the shifts
// are 8, 16 and 24, so FF FF FF becomes FFFFFF00 and then -1.
INT32 SampleAt(const BYTE* at, WORD bits) {
    if (bits == 8) return at[0] - 128;
    UINT32 raw = 0;
    for (WORD byte = 0; byte < bits / 8; ++byte) raw |= static_cast<UINT32>(at[byte]) << (8 * (4 - bits / 8 + byte));
    return static_cast<INT32>(raw) >> (32 - bits);
}

// One second of the default sine: 997 cycles at -6 dBFS, the same on every channel.
TEST_P(TestSignalSine, HasTheFrequencyAndLevelOnEveryChannel) {
    ScopedVariable rate(VN_ENV_SAMPLE_RATE, GetParam().rate);
    ScopedVariable channels(VN_ENV_CHANNELS, GetParam().channels);
    ScopedVariable bits(VN_ENV_BITS_PER_SAMPLE, GetParam().bits);
    // The ring must hold the whole second that is read in one go; the default 500 ms would lose
    // the first half.
    ScopedVariable buffer(VN_ENV_BUFFER_MS, L"1000");
    WAVEFORMATEXTENSIBLE format{};
    ASSERT_EQ(device->GetFormat(&format), S_OK);
    const UINT32 frameBytes = format.Format.nBlockAlign;
    const WORD sampleBits = format.Format.wBitsPerSample;
    Open();
    Advance(kSecond);
    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    ASSERT_EQ(bytes.size(), format.Format.nSamplesPerSec * frameBytes);

    INT32 peak = 0;
    UINT32 upwardCrossings = 0;
    INT32 previous = 0;
    for (size_t at = 0; at < bytes.size(); at += frameBytes) {
        const INT32 value = SampleAt(&bytes[at], sampleBits);
        for (WORD channel = 1; channel < format.Format.nChannels; ++channel) {
            ASSERT_EQ(SampleAt(&bytes[at + channel * sampleBits / 8], sampleBits), value);
        }
        if (at == 0) {
            EXPECT_EQ(value, 0);
        }
        // The sine starts at 0, so the step from frame 0 to frame 1 counts as a crossing: one per
        // cycle, 997 in the second.
        if (previous <= 0 && value > 0) ++upwardCrossings;
        previous = value;
        peak = std::max(peak, value);
    }
    EXPECT_EQ(upwardCrossings, 997u);
    EXPECT_EQ(peak, std::lround(FullScale(sampleBits) * std::pow(10.0, -6.0 / 20)));
}

INSTANTIATE_TEST_SUITE_P(Formats, TestSignalSine,
                         testing::Values(SineCase{L"48000", L"2", L"16"}, SineCase{L"8000", L"1", L"8"},
                                         SineCase{L"44100", L"2", L"24"}, SineCase{L"96000", L"6", L"32"}),
                         [](const testing::TestParamInfo<SineCase>& info) {
                             std::string name;
                             for (const wchar_t* part : {info.param.rate, info.param.channels, info.param.bits}) {
                                 for (const wchar_t* c = part; *c; ++c) name += static_cast<char>(*c);
                                 name += '_';
                             }
                             name.pop_back();
                             return name;
                         });

TEST_F(TestSignalTest, UnpacedIsAlwaysReadyWithoutAThread) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ScopedVariable pacing(VN_ENV_PACING, VN_PACING_UNPACED);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    EXPECT_EQ(clock->Sleepers(), 0);
    UINT64 expected = 0;
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(device->WaitForData(1, INFINITE), S_OK);
        const std::vector<BYTE> bytes = ReadAvailable(device.get());
        // Each read finds a full ring of 24000 frames (500 ms), and the counter runs on from one
        // round to the next without a gap.
        ASSERT_EQ(bytes.size(), 24000u * 4);
        for (size_t at = 0; at < bytes.size(); at += 4) ASSERT_EQ(CounterOf(&bytes[at], 4), expected++);
    }
    EXPECT_EQ(Statistics(device.get()).OverrunFrames, 0u);
}

TEST_F(TestSignalTest, TheCounterFillsWideFramesLittleEndianWithZerosPastEightBytes) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ScopedVariable channels(VN_ENV_CHANNELS, L"4");
    ScopedVariable bits(VN_ENV_BITS_PER_SAMPLE, L"24");
    Open();
    Advance(10 * kMillisecond);
    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    ASSERT_EQ(bytes.size(), 480u * 12);
    // Four channels of 3 bytes make 12-byte frames: the counter takes the first 8, and the other 4
    // stay zero.
    for (UINT32 frame = 0; frame < 480; ++frame) {
        EXPECT_EQ(CounterOf(&bytes[frame * 12], 8), frame);
        for (UINT32 byte = 8; byte < 12; ++byte) EXPECT_EQ(bytes[frame * 12 + byte], 0);
    }
}

// On the library's own clock, in either way of waiting: every period is written at or
// after its deadline, and the frames keep the period's step.
class RealClockPacing : public testing::TestWithParam<const wchar_t*> {};

TEST_P(RealClockPacing, WritesEachPeriodNoSoonerThanItsDeadline) {
    ScopedVariable wait(VN_ENV_PACING_WAIT, GetParam());
    ComPtr<IRecordingDevice> device = NewDevice(std::make_shared<PerformanceClock>());
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    for (int period = 0; period < 5; ++period) {
        ASSERT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
        const VNSTREAMPOSITION position = StreamPosition(device.get());
        EXPECT_GE(position.WriteTime, position.CaptureTime);
        EXPECT_EQ(position.FramesCaptured % 480, 0u);
        ReadAvailable(device.get());
    }
    EXPECT_EQ(device->Close(), S_OK);
}

// A reader that waits makes the periods, and the pacing thread looks in only every few
// periods: once the reader stops waiting, its next call still finds every period due.
TEST(RealClockPacingByReader, AReaderThatStopsWaitingFindsEveryPeriodDueAtItsNextCall) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    PerformanceClock clock;
    ComPtr<IRecordingDevice> device = NewDevice(std::make_shared<PerformanceClock>());
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    // The first deadline is a period after this at the latest.
    const INT64 opened = clock.Now();
    for (int period = 0; period < 5; ++period) {
        ASSERT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
        ReadAvailable(device.get());
    }
    const UINT64 taken = StreamPosition(device.get()).FramesTaken;
    Sleep(35);
    // Taken before the call, as opened is taken after Open, so due is a lower bound: 85 ms between
    // them would make 8 whole periods, 3840 frames.
    const INT64 asked = clock.Now();
    UINT32 available = 0;
    ASSERT_EQ(device->GetAvailable(&available), S_OK);
    const auto due = static_cast<UINT64>((asked - opened) / (10 * kMillisecond)) * 480;
    EXPECT_GE(taken + available / 4, due);
    EXPECT_EQ(device->Close(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Waits, RealClockPacing, testing::Values(VN_PACING_WAIT_TIMER, VN_PACING_WAIT_PRECISE),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             // The wstring makes this a comparison of the text, not of two
                             // pointers.
                             return std::wstring(info.param) == VN_PACING_WAIT_TIMER ? "Timer" : "Precise";
                         });

}  // namespace
