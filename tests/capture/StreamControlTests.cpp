// IAMStreamControl on the capture-device pin, in the platform's graph: the window of
// stream time that is delivered, the events that say when it opened and closed, and
// the requests that are refused.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"
#include "Timing.h"

#include <cstdio>

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// The pin's default buffer: a twentieth of a second.
constexpr REFERENCE_TIME kBuffer = kSecond / 20;

class StreamControlTest : public CaptureDeviceInterfaceTest<IAMStreamControl, IID_IAMStreamControl, true> {
protected:
    AM_STREAM_INFO Info() {
        AM_STREAM_INFO info = {};
        EXPECT_EQ(tested->GetInfo(&info), S_OK);
        return info;
    }
};

// The window, on the counter signal as fast as it is read: delivery is judged by the
// time stamps alone, so the delivered frames are known exactly.
struct WindowCase {
    const char* name;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    BOOL sendExtra;
    REFERENCE_TIME firstDelivered;
    REFERENCE_TIME delivered;
};

class StreamWindowTest : public StreamControlTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(StreamWindowTest, DeliversTheWindowAndSaysWhenItOpenedAndClosed) {
    const WindowCase& window = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(tested->StartAt(&window.start, 11), S_OK);
    ASSERT_EQ(tested->StopAt(&window.stop, window.sendExtra, 22), S_OK);
    EXPECT_EQ(Info().dwFlags, static_cast<DWORD>(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED |
                                                  (window.sendExtra ? AM_STREAM_INFO_STOP_SEND_EXTRA : 0)));

    ASSERT_TRUE(SUCCEEDED(Run()));
    LONG_PTR sender = 0;
    LONG_PTR cookie = 0;
    ASSERT_TRUE(WaitForEvent(EC_STREAM_CONTROL_STARTED, kHangGuardMs, &sender, &cookie));
    EXPECT_EQ(sender, reinterpret_cast<LONG_PTR>(Pin()));
    EXPECT_EQ(cookie, 11);
    ASSERT_TRUE(WaitForEvent(EC_STREAM_CONTROL_STOPPED, kHangGuardMs, &sender, &cookie));
    EXPECT_EQ(sender, reinterpret_cast<LONG_PTR>(Pin()));
    EXPECT_EQ(cookie, 22);
    const AM_STREAM_INFO after = Info();
    ASSERT_EQ(Stop(), S_OK);

    EXPECT_EQ(after.dwFlags, static_cast<DWORD>(AM_STREAM_INFO_DISCARDING));
    ASSERT_FALSE(grabbed.samples.empty());
    EXPECT_EQ(grabbed.samples.front().start, window.firstDelivered);
    EXPECT_EQ(DeliveredDuration(), window.delivered);
    // 48000 frames a second: the first delivered frame is the one at the window's start.
    EXPECT_TRUE(IsCounterRun(Concatenate(grabbed.samples), window.firstDelivered * 48000 / kSecond, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, StreamWindowTest,
    testing::Values(WindowCase{"OneSecond", kSecond, 2 * kSecond, FALSE, kSecond, kSecond},
                    WindowCase{"OneSecondAndAnExtraSample", kSecond, 2 * kSecond, TRUE, kSecond, kSecond + kBuffer},
                    WindowCase{"StartsInsideASample", kSecond + kBuffer / 2, 2 * kSecond, FALSE, kSecond,
                               kSecond},
                    WindowCase{"StopsInsideASample", kSecond, 2 * kSecond + kBuffer / 2, FALSE, kSecond,
                               kSecond + kBuffer},
                    WindowCase{"StartAndStopAtOneTime", kSecond, kSecond, FALSE, kSecond, kBuffer}),
    CaseName());

// What the platform documents for a capture pin: started at 1 s and stopped at 2 s of
// a run of 3 s on the paced test signal, one second is delivered, give or take one
// buffer, with both events.
TEST_F(StreamControlTest, AOneSecondWindowOfAThreeSecondRunDeliversOneSecond) {
    SetEnvironmentVariableW(VN_ENV_PACING, nullptr);
    SetEnvironmentVariableW(VN_ENV_SIGNAL, nullptr);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // No clock: the renderer would hold the first delivered sample until its stream time,
    // which the pin counts from Pause, and the paced device would overrun meanwhile (a
    // gap that the stamps show and the window then skips).
    ComPtr<IMediaFilter> timing;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaFilter, timing.put_void()), S_OK);
    ASSERT_EQ(timing->SetSyncSource(nullptr), S_OK);
    const REFERENCE_TIME start = kSecond;
    const REFERENCE_TIME stop = 2 * kSecond;
    ASSERT_EQ(tested->StartAt(&start, 1), S_OK);
    ASSERT_EQ(tested->StopAt(&stop, FALSE, 2), S_OK);
    const DWORD ran = GetTickCount();
    ASSERT_TRUE(SUCCEEDED(Run()));
    const bool started = WaitForEvent(EC_STREAM_CONTROL_STARTED, kHangGuardMs);
    const bool stopped = WaitForEvent(EC_STREAM_CONTROL_STOPPED, kHangGuardMs);
    // The rest of the three seconds, in which nothing more may come.
    const DWORD spent = GetTickCount() - ran;
    if (spent < 3000) Sleep(3000 - spent);
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_TRUE(started);
    EXPECT_TRUE(stopped);
    const REFERENCE_TIME delivered = DeliveredDuration();
    EXPECT_GE(delivered, kSecond - kBuffer);
    EXPECT_LE(delivered, kSecond + kBuffer);
    std::printf("[ figure ] a 1 s window of a 3 s run delivered %.3f s in %zu samples\n",
                static_cast<double>(delivered) / kSecond, grabbed.samples.size());
}

TEST_F(StreamControlTest, AStreamStoppedBeforeTheRunDeliversFromItsStart) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(tested->StopAt(nullptr, FALSE, 0), S_OK);
    EXPECT_EQ(Info().dwFlags, static_cast<DWORD>(AM_STREAM_INFO_DISCARDING));
    ASSERT_TRUE(SUCCEEDED(Run()));
    const REFERENCE_TIME start = kSecond / 2;
    ASSERT_EQ(tested->StartAt(&start, 5), S_OK);
    LONG_PTR cookie = 0;
    ASSERT_TRUE(WaitForEvent(EC_STREAM_CONTROL_STARTED, kHangGuardMs, nullptr, &cookie));
    EXPECT_EQ(cookie, 5);
    ASSERT_TRUE(grabbed.WaitFor(2, kHangGuardMs));
    ASSERT_EQ(Stop(), S_OK);
    ASSERT_FALSE(grabbed.samples.empty());
    EXPECT_GE(grabbed.samples.front().start, start - kBuffer);
}

TEST_F(StreamControlTest, ANullStartDeliversAtOnceAndSendsNoEvent) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(tested->StopAt(nullptr, FALSE, 0), S_OK);
    ASSERT_EQ(tested->StartAt(nullptr, 7), S_OK);
    EXPECT_EQ(Info().dwFlags, 0u);
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_TRUE(grabbed.WaitFor(3, kHangGuardMs));
    EXPECT_FALSE(WaitForEvent(EC_STREAM_CONTROL_STARTED, 0));
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(grabbed.samples.front().start, 0);
}

TEST_F(StreamControlTest, TheLargestTimeCancelsAStartOrAStop) {
    const REFERENCE_TIME start = kSecond;
    const REFERENCE_TIME stop = 2 * kSecond;
    const REFERENCE_TIME cancel = MAXLONGLONG;
    ASSERT_EQ(tested->StartAt(&start, 1), S_OK);
    ASSERT_EQ(tested->StopAt(&stop, TRUE, 2), S_OK);
    const AM_STREAM_INFO both = Info();
    EXPECT_EQ(both.tStart, start);
    EXPECT_EQ(both.tStop, stop);
    EXPECT_EQ(both.dwStartCookie, 1u);
    EXPECT_EQ(both.dwStopCookie, 2u);
    ASSERT_EQ(tested->StartAt(&cancel, 0), S_OK);
    EXPECT_EQ(Info().dwFlags, static_cast<DWORD>(AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_STOP_SEND_EXTRA));
    ASSERT_EQ(tested->StopAt(&cancel, FALSE, 0), S_OK);
    EXPECT_EQ(Info().dwFlags, 0u);
}

struct RefusedCase {
    const char* name;
    REFERENCE_TIME start;  // -1: none set first
    REFERENCE_TIME stop;   // -1: none set first
    bool asksStart;        // the refused request: a start (else a stop)
    REFERENCE_TIME asked;
};

class RefusedTimeTest : public StreamControlTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTimeTest, IsRefusedAndChangesNothing) {
    const RefusedCase& refused = GetParam();
    if (refused.start >= 0) {
        ASSERT_EQ(tested->StartAt(&refused.start, 1), S_OK);
    }
    if (refused.stop >= 0) {
        ASSERT_EQ(tested->StopAt(&refused.stop, FALSE, 2), S_OK);
    }
    const AM_STREAM_INFO before = Info();
    const HRESULT result = refused.asksStart ? tested->StartAt(&refused.asked, 3)
                                             : tested->StopAt(&refused.asked, TRUE, 3);
    EXPECT_EQ(result, E_INVALIDARG);
    const AM_STREAM_INFO after = Info();
    EXPECT_EQ(after.dwFlags, before.dwFlags);
    EXPECT_EQ(after.tStart, before.tStart);
    EXPECT_EQ(after.tStop, before.tStop);
    EXPECT_EQ(after.dwStartCookie, before.dwStartCookie);
    EXPECT_EQ(after.dwStopCookie, before.dwStopCookie);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedTimeTest,
    testing::Values(RefusedCase{"StartBeforeTheStream", -1, -1, true, -kSecond},
                    RefusedCase{"StopBeforeTheStream", -1, -1, false, -1000},
                    RefusedCase{"StartAfterTheStop", -1, kSecond, true, 2 * kSecond},
                    RefusedCase{"StopBeforeTheStart", 2 * kSecond, -1, false, kSecond}),
    CaseName());

TEST_F(StreamControlTest, GetInfoWantsAPlaceForTheAnswer) { EXPECT_EQ(tested->GetInfo(nullptr), E_POINTER); }

}  // namespace
