#include "EndpointFeed.h"

#include "CaseName.h"
#include "FakeEndpoint.h"
#include "ManualClock.h"
#include "Results.h"
#include "Timing.h"
#include "VNIntrfc.h"

#include <audioclient.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<INT16> Samples(const std::vector<BYTE>& bytes) {
    std::vector<INT16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

class EndpointFeedTest : public testing::Test {
protected:
    void SetUp() override { ring.Open(4, 4800); }

    std::unique_ptr<EndpointFeed> NewFeed(DeviceTiming timing = {kHangGuardMs, 10}) {
        return std::make_unique<EndpointFeed>(ring, counts, state, clock, thread, std::make_unique<FakeOpener>(device),
                                              PcmLayout{48000, 2, 16}, timing);
    }
    // Waits for the next bytes and takes all of them.
    std::vector<INT16> Next() {
        EXPECT_EQ(ring.Wait(kHangGuardMs), S_OK);
        std::vector<BYTE> bytes(ring.Available());
        UINT32 copied = 0;
        ring.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true, &copied);
        bytes.resize(copied);
        return Samples(bytes);
    }

    ManualClock clock;
    CounterSink counts;
    CaptureRing ring{clock, counts};
    FeedState state;
    FeedThread thread;
    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
};

// A recording device and a render device's loopback alike.
class EndpointFeedFlags : public EndpointFeedTest, public testing::WithParamInterface<bool> {};

TEST_P(EndpointFeedFlags, ConvertsPacketsAndHonoursTheirFlags) {
    device = std::make_shared<FakeDevice>(GetParam());
    auto source = NewFeed();
    ASSERT_EQ(source->Start(), S_OK);
    EXPECT_EQ(source->Name(), GetParam() ? L"Fake speakers (loopback)" : L"Fake microphone");
    device->Deliver({0.5f, -0.5f, 0.25f, 0.0f});
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, -16384, 8192, 0}));
    // A silent packet's bytes are not to be read: it delivers silence of its length.
    device->Deliver({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, AUDCLNT_BUFFERFLAGS_SILENT);
    EXPECT_EQ(Next(), (std::vector<INT16>(6, 0)));
    device->Deliver({0.5f, 0.5f}, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, 16384}));
    EXPECT_EQ(counts.Device().SilentPackets.load(), 1u);
    EXPECT_EQ(counts.Device().Discontinuities.load(), 1u);
    EXPECT_EQ(counts.Device().Losses.Count(), 0u);
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

INSTANTIATE_TEST_SUITE_P(Devices, EndpointFeedFlags, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Loopback" : "RecordingDevice");
                         });

TEST_F(EndpointFeedTest, EachWriteCarriesThePositionOfItsPacket) {
    clock.Advance(7000);
    auto source = NewFeed();
    ASSERT_EQ(source->Start(), S_OK);
    device->Deliver({0.5f, 0.5f}, 0, 6500);
    EXPECT_EQ(Next().size(), 2u);
    const RingPosition counters = ring.Position();
    EXPECT_EQ(counters.LastDeviceTime, 6500);
    EXPECT_EQ(counters.LastCaptureTime, 7000);
    EXPECT_EQ(counters.LastWriteTime, 7000);
    source->Stop();
}

TEST_F(EndpointFeedTest, ADeviceThatGoesAwayIsCountedAndReopenedWhenItReturns) {
    auto source = NewFeed();
    ASSERT_EQ(source->Start(), S_OK);
    device->Deliver({0.5f, 0.5f});
    EXPECT_EQ(Next().size(), 2u);
    // Away for one more try, back on the one after.
    device->ScriptOpens({AUDCLNT_E_DEVICE_INVALIDATED, S_OK});
    device->Fail(AUDCLNT_E_DEVICE_INVALIDATED);
    ASSERT_TRUE(device->WaitForOpens(3));
    device->Deliver({0.25f, 0.25f});
    EXPECT_EQ(Next(), (std::vector<INT16>{8192, 8192}));
    EXPECT_EQ(counts.Device().Losses.Count(), 1u);
    EXPECT_EQ(counts.Device().Reopens.load(), 1u);
    EXPECT_EQ(state.load(), static_cast<LONG>(VN_STATE_RUNNING));
    EXPECT_EQ(device->LiveEndpoints(), 1);
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

TEST_F(EndpointFeedTest, ADeviceThatFallsSilentIsALossToo) {
    auto source = NewFeed({50, 10});
    device->ScriptOpens({S_OK, E_FAIL});
    ASSERT_EQ(source->Start(), S_OK);
    ASSERT_TRUE(device->WaitForOpens(2));
    EXPECT_GE(counts.Device().Losses.Count(), 1u);
    ASSERT_TRUE(device->WaitForOpens(3));
    device->Deliver({0.5f, 0.5f});
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, 16384}));
    EXPECT_GE(counts.Device().Reopens.load(), 1u);
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

TEST_F(EndpointFeedTest, StopEndsTheWaitForAReturningDeviceAndItsLoss) {
    auto source = NewFeed({kHangGuardMs, 10});
    ASSERT_EQ(source->Start(), S_OK);
    device->ScriptOpens(std::vector<HRESULT>(100, E_FAIL));
    device->Fail(AUDCLNT_E_DEVICE_INVALIDATED);
    ASSERT_TRUE(device->WaitForOpens(3));
    EXPECT_EQ(state.load(), static_cast<LONG>(VN_STATE_LOST));
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    ASSERT_EQ(counts.Device().Losses.Get(0, &loss), S_OK);
    EXPECT_NE(loss.Ongoing, 0u);
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
    // Neither the device's log nor the process's says that a stopped device is still away.
    ASSERT_EQ(counts.Device().Losses.Get(0, &loss), S_OK);
    EXPECT_EQ(loss.Ongoing, 0u);
    ASSERT_EQ(ProcessTotals().Losses.Get(ProcessTotals().Losses.Count() - 1, &loss), S_OK);
    EXPECT_EQ(loss.Ongoing, 0u);
}

// The platform's release of a stream takes its engine's time: Stop does not wait for it,
// and the thread's next feed opens once it is done, never beside it.
TEST_F(EndpointFeedTest, StopLeavesTheReleaseOfTheStreamToItsThreadBeforeTheNextFeed) {
    auto source = NewFeed();
    ASSERT_EQ(source->Start(), S_OK);
    device->HoldReleases(true);
    source->Stop();
    source.reset();
    EXPECT_EQ(device->LiveEndpoints(), 1);
    device->HoldReleases(false);
    auto next = NewFeed();
    ASSERT_EQ(next->Start(), S_OK);
    device->Deliver({0.5f, 0.5f});
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, 16384}));
    EXPECT_EQ(device->MostLive(), 1);
    next->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

// The device goes away after a tenth of a second of packets, two seconds of the clock
// pass in one step (as when a watchdog finds out late), the device is reopened, and its
// first packet arrives a little later. The reader keeps reading throughout.
struct AwayCase {
    const char* name;
    bool fails;           // the device fails a packet request; else it falls silent
    bool signals;         // its event is set every period throughout, packets or none
    DeviceTiming timing;
};

constexpr INT64 kMillisecond = 10000;
constexpr UINT32 kPacketFrames = 480;

UINT64 FramesAt(INT64 clockTicks) { return static_cast<UINT64>(clockTicks) * 48000 / 10000000; }

class ClockedFeedTest : public EndpointFeedTest {
protected:
    // Ten milliseconds of the clock, then a packet of them.
    void DeliverPacket() {
        clock.Advance(10 * kMillisecond);
        device->Deliver(std::vector<float>(2 * kPacketFrames, 0.5f));
    }
    // Reads until the stream holds as many frames as the clock says, less the given
    // time; false after the hang guard. Every sample read is kept.
    bool ReadUpToTheClock(INT64 lessTicks = 0) {
        const DWORD start = GetTickCount();
        while (read.size() / 2 < FramesAt(clock.Now() - lessTicks)) {
            if (GetTickCount() - start > kHangGuardMs) return false;
            if (ring.Wait(100) != S_OK) continue;
            const std::vector<INT16> more = Next();
            read.insert(read.end(), more.begin(), more.end());
        }
        return true;
    }
    bool WaitForState(LONG wanted) {
        const DWORD start = GetTickCount();
        while (state != wanted) {
            if (GetTickCount() - start > kHangGuardMs) return false;
            Sleep(1);
        }
        return true;
    }

    // Every frame read from first to end has that value.
    bool ReadHolds(UINT64 first, UINT64 end, INT16 value) const {
        for (UINT64 frame = first; frame < end; ++frame) {
            if (read[2 * frame] != value) return false;
        }
        return true;
    }

    std::vector<INT16> read;
};

class SystemDeviceAway : public ClockedFeedTest, public testing::WithParamInterface<AwayCase> {};

TEST_P(SystemDeviceAway, ItsTimeAwayIsSilenceAndTheStreamKeepsTimeWithTheClock) {
    device->SignalEveryPeriod(GetParam().signals);
    auto source = NewFeed(GetParam().timing);
    ASSERT_EQ(source->Start(), S_OK);
    for (int packet = 0; packet < 10; ++packet) DeliverPacket();
    ASSERT_TRUE(ReadUpToTheClock());
    const UINT64 lossStart = read.size() / 2;

    device->ScriptOpens(std::vector<HRESULT>(100000, AUDCLNT_E_DEVICE_INVALIDATED));
    if (GetParam().fails) device->Fail(AUDCLNT_E_DEVICE_INVALIDATED);
    ASSERT_TRUE(WaitForState(VN_STATE_LOST));
    clock.Advance(2000 * kMillisecond);
    // While the device is away, the silence is written up to one step behind the clock.
    ASSERT_TRUE(ReadUpToTheClock(GetParam().timing.SilenceStepMs * kMillisecond))
        << "the lost time did not arrive as silence";
    EXPECT_EQ(counts.Device().Losses.Count(), 1u);
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    ASSERT_EQ(counts.Device().Losses.Get(0, &loss), S_OK);
    EXPECT_NE(loss.Ongoing, 0u);

    // Back: opened at once, its first packet 30 ms later.
    device->ScriptOpens({});
    ASSERT_TRUE(WaitForState(VN_STATE_RUNNING));
    clock.Advance(20 * kMillisecond);
    DeliverPacket();
    ASSERT_TRUE(ReadUpToTheClock());
    const UINT64 lossEnd = FramesAt(clock.Now()) - kPacketFrames;

    EXPECT_EQ(read.size() / 2, FramesAt(clock.Now())) << "stream time differs from the clock";
    ASSERT_GE(read.size() / 2, lossEnd + kPacketFrames);
    for (UINT64 frame = lossStart; frame < lossEnd; ++frame) {
        ASSERT_EQ(read[2 * frame], 0) << "frame " << frame << " of the loss is not silent";
    }
    for (UINT64 frame = lossEnd; frame < lossEnd + kPacketFrames; ++frame) {
        ASSERT_EQ(read[2 * frame], 16384) << "frame " << frame << " after the loss is not the packet's";
    }
    ASSERT_EQ(counts.Device().Losses.Get(0, &loss), S_OK);
    EXPECT_EQ(loss.Ongoing, 0u);
    EXPECT_EQ(loss.FirstFrame, lossStart);
    EXPECT_EQ(loss.Frames, lossEnd - lossStart);
    EXPECT_EQ(counts.Device().Losses.SilenceFrames(), loss.Frames);
    EXPECT_EQ(counts.Device().Losses.Count(), 1u) << "one absence, however many reopens";
    EXPECT_GE(counts.Device().Reopens.load(), 1u);
    CounterTotals& counters = counts.Device();
    EXPECT_EQ(counters.FramesCaptured, read.size() / 2);
    EXPECT_EQ(counters.OverrunFrames, 0u) << "a reader that keeps up lost some of the silence";
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

INSTANTIATE_TEST_SUITE_P(Ways, SystemDeviceAway,
                         testing::Values(AwayCase{"Fails", true, false, {kHangGuardMs, 10, 10}},
                                         AwayCase{"FallsSilent", false, false, {200, 10, 10}},
                                         AwayCase{"FallsSilentWithItsEventSetOn", false, true, {200, 10, 10}}),
                         CaseName());

// A loopback's engine sends nothing while nothing plays: three seconds of the clock
// pass without a packet, far longer than the watchdog.
class LoopbackQuiet : public ClockedFeedTest {
protected:
    void SetUp() override {
        ring.Open(4, 48000);
        device = std::make_shared<FakeDevice>(true);
    }
    const DeviceTiming timing{50, 10, 10, 20};
};

// With the event set every period throughout, as this runtime's engine does, or not.
class LoopbackQuietSignals : public LoopbackQuiet, public testing::WithParamInterface<bool> {};

TEST_P(LoopbackQuietSignals, SilenceFillsTheTimeAndTheNextSoundLandsAtItsTrueTime) {
    device->SignalEveryPeriod(GetParam());
    auto source = NewFeed(timing);
    ASSERT_EQ(source->Start(), S_OK);
    for (int packet = 0; packet < 10; ++packet) DeliverPacket();
    ASSERT_TRUE(ReadUpToTheClock());
    const UINT64 quietStart = read.size() / 2;

    clock.Advance(3000 * kMillisecond);
    ASSERT_TRUE(ReadUpToTheClock(timing.SilenceStepMs * kMillisecond)) << "the quiet time did not arrive as silence";
    // Longer than the watchdog in real time too: quiet is no loss.
    Sleep(4 * timing.WatchdogMs);
    EXPECT_EQ(counts.Device().Losses.Count(), 0u);
    DeliverPacket();
    ASSERT_TRUE(ReadUpToTheClock());

    const UINT64 soundStart = FramesAt(clock.Now()) - kPacketFrames;
    EXPECT_EQ(read.size() / 2, FramesAt(clock.Now())) << "stream time differs from the clock";
    EXPECT_EQ(soundStart - quietStart, FramesAt(3000 * kMillisecond)) << "three seconds of quiet";
    EXPECT_TRUE(ReadHolds(quietStart, soundStart, 0)) << "the quiet time is not silent";
    EXPECT_TRUE(ReadHolds(soundStart, soundStart + kPacketFrames, 16384)) << "the sound is not at its time";
    EXPECT_EQ(counts.Device().Losses.Count(), 0u);
    EXPECT_EQ(counts.Device().OverrunFrames, 0u);
    EXPECT_EQ(counts.Device().Reopens.load(), 0u);
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

INSTANTIATE_TEST_SUITE_P(Events, LoopbackQuietSignals, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "EventSetEachPeriod" : "EventOnlyWithPackets");
                         });

TEST_F(LoopbackQuiet, ARenderDeviceThatGoesAwayIsALossThatEndsWhenItIsBackEvenIfItPlaysNothing) {
    auto source = NewFeed(timing);
    ASSERT_EQ(source->Start(), S_OK);
    for (int packet = 0; packet < 10; ++packet) DeliverPacket();
    ASSERT_TRUE(ReadUpToTheClock());
    const UINT64 lossStart = read.size() / 2;

    device->ScriptOpens(std::vector<HRESULT>(100000, AUDCLNT_E_DEVICE_INVALIDATED));
    device->Fail(AUDCLNT_E_DEVICE_INVALIDATED);
    ASSERT_TRUE(WaitForState(VN_STATE_LOST));
    clock.Advance(500 * kMillisecond);
    ASSERT_TRUE(ReadUpToTheClock(timing.SilenceStepMs * kMillisecond));
    // Back, and quiet: the loss ends with the reopen.
    device->ScriptOpens({});
    ASSERT_TRUE(WaitForState(VN_STATE_RUNNING));
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    ASSERT_EQ(counts.Device().Losses.Get(0, &loss), S_OK);
    EXPECT_EQ(loss.Ongoing, 0u);
    EXPECT_EQ(loss.FirstFrame, lossStart);
    clock.Advance(1000 * kMillisecond);
    ASSERT_TRUE(ReadUpToTheClock(timing.SilenceStepMs * kMillisecond)) << "the quiet time did not arrive as silence";
    DeliverPacket();
    ASSERT_TRUE(ReadUpToTheClock());

    const UINT64 soundStart = FramesAt(clock.Now()) - kPacketFrames;
    EXPECT_EQ(read.size() / 2, FramesAt(clock.Now())) << "stream time differs from the clock";
    EXPECT_TRUE(ReadHolds(lossStart, soundStart, 0));
    EXPECT_TRUE(ReadHolds(soundStart, soundStart + kPacketFrames, 16384));
    EXPECT_EQ(counts.Device().Losses.Count(), 1u);
    EXPECT_EQ(counts.Device().Reopens.load(), 1u);
    EXPECT_EQ(counts.Device().Losses.SilenceFrames(), loss.Frames);
    EXPECT_LE(loss.Frames, soundStart - lossStart);
    source->Stop();
    EXPECT_TRUE(device->WaitUntilNoneLive());
}

TEST_F(EndpointFeedTest, AFailedFirstOpenIsTheResultOfStart) {
    auto source = NewFeed();
    // What the runtime answers when there is no default recording device.
    const HRESULT notFound = HResultFromWin32(ERROR_NOT_FOUND);
    device->ScriptOpens({notFound});
    EXPECT_EQ(source->Start(), notFound);
    EXPECT_EQ(device->Opens(), 1);
    EXPECT_EQ(device->LiveEndpoints(), 0);
}

}  // namespace
