// IAMPushSource and IAMLatency on the capture-device pin, in the platform's graph: the
// flags of a live source with its own clock, the latency from the agreed buffer and the
// device's period, and the stream offset that moves every time stamp.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"
#include "Timing.h"

namespace {

// REFERENCE_TIME counts units of 100 ns, so ten million of them make one second and kSecond / 20
// is 50 ms.
constexpr REFERENCE_TIME kSecond = 10000000;

class PushSourceTest : public CaptureDeviceInterfaceTest<IAMPushSource, IID_IAMPushSource, true> {
protected:
    void TearDown() override {
        // A null value deletes the variable. It belongs to the whole process, so a period left set
        // here would carry over into the tests that run after this one.
        SetEnvironmentVariableW(VN_ENV_PERIOD_MS, nullptr);
        CaptureDeviceInterfaceTest::TearDown();
    }
    // The start value of -1 keeps a call that writes nothing from passing for an offset of zero.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    REFERENCE_TIME Offset() {
        REFERENCE_TIME offset = -1;
        EXPECT_EQ(tested->GetStreamOffset(&offset), S_OK);
        return offset;
    }
    REFERENCE_TIME MaxOffset() {
        REFERENCE_TIME offset = -1;
        EXPECT_EQ(tested->GetMaxStreamOffset(&offset), S_OK);
        return offset;
    }
};

TEST_F(PushSourceTest, IsALiveSourceStampedFromItsOwnClock) {
    ULONG flags = 0;
    ASSERT_EQ(tested->GetPushSourceFlags(&flags), S_OK);
    EXPECT_EQ(flags, static_cast<ULONG>(AM_PUSHSOURCECAPS_PRIVATE_CLOCK));
    // Writing back the flags just read is accepted, while a different set is refused. The second
    // reading shows that the refusal left them as they were.
    EXPECT_EQ(tested->SetPushSourceFlags(flags), S_OK);
    EXPECT_EQ(tested->SetPushSourceFlags(AM_PUSHSOURCECAPS_NOT_LIVE), E_INVALIDARG);
    ULONG after = 0;
    ASSERT_EQ(tested->GetPushSourceFlags(&after), S_OK);
    EXPECT_EQ(after, flags);
    // The latency interface is the same object's.
    ComPtr<IAMLatency> latency = InterfaceOf<IAMLatency>(Pin(), IID_IAMLatency);
    EXPECT_TRUE(latency);
}

TEST_F(PushSourceTest, TheLatencyIsTheBufferAndWhatTheDeviceHolds) {
    REFERENCE_TIME latency = 0;
    EXPECT_EQ(tested->GetLatency(&latency), VFW_E_NOT_CONNECTED);
    // Set while the device is still closed, so that the Pause below opens it with a period of 20
    // ms.
    SetEnvironmentVariableW(VN_ENV_PERIOD_MS, L"20");
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Stopped, the device is closed: only the agreed buffer, a twentieth of a second.
    ASSERT_EQ(tested->GetLatency(&latency), S_OK);
    EXPECT_EQ(latency, kSecond / 20);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    ASSERT_EQ(tested->GetLatency(&latency), S_OK);
    // 500000 for the buffer of 50 ms and 200000 for the period of 20 ms, so 700000 in all.
    EXPECT_EQ(latency, kSecond / 20 + kSecond / 50);
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(tested->GetLatency(nullptr), E_POINTER);
}

TEST_F(PushSourceTest, TheOffsetMovesEveryTimeStamp) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(tested->SetStreamOffset(kSecond / 4), S_OK);
    EXPECT_EQ(Offset(), kSecond / 4);
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_TRUE(grabbed.WaitFor(4, kHangGuardMs));
    ASSERT_EQ(Stop(), S_OK);
    // The first sample has to start at the offset itself, 2500000, and each later one where the
    // sample before it ended. A gap, an overlap or an offset added twice breaks the chain.
    REFERENCE_TIME expected = kSecond / 4;
    for (const auto& sample : grabbed.samples) {
        EXPECT_EQ(sample.start, expected);
        expected = sample.end;
    }
    EXPECT_TRUE(IsCounterRun(Concatenate(grabbed.samples), 0, 4));
}

TEST_F(PushSourceTest, TheMaximumOffsetIsOneSecondUntilTheGraphSetsAnother) {
    EXPECT_EQ(MaxOffset(), kSecond);
    ASSERT_EQ(tested->SetMaxStreamOffset(3 * kSecond), S_OK);
    EXPECT_EQ(MaxOffset(), 3 * kSecond);
    // Two seconds lie above the initial maximum of one, so this S_OK depends on the maximum having
    // been raised to three first.
    EXPECT_EQ(tested->SetStreamOffset(2 * kSecond), S_OK);
    EXPECT_EQ(Offset(), 2 * kSecond);
}

// One refused call: which setter gets the value, and what it has to answer.
struct OffsetCase {
    const char* name;
    bool setsMaximum;  // else the offset
    REFERENCE_TIME value;
    HRESULT result;
};

class RefusedOffsetTest : public PushSourceTest, public testing::WithParamInterface<OffsetCase> {};

TEST_P(RefusedOffsetTest, IsRefusedAndChangesNothing) {
    const OffsetCase& refused = GetParam();
    // Half a second is neither the initial offset nor the maximum, so a refused call that still
    // wrote something shows in one of the two readings below.
    ASSERT_EQ(tested->SetStreamOffset(kSecond / 2), S_OK);
    const HRESULT result =
        refused.setsMaximum ? tested->SetMaxStreamOffset(refused.value) : tested->SetStreamOffset(refused.value);
    EXPECT_EQ(result, refused.result);
    EXPECT_EQ(Offset(), kSecond / 2);
    EXPECT_EQ(MaxOffset(), kSecond);
}

// The offset of kSecond + 1 is one unit over the maximum. Its S_FALSE is a success code although
// nothing is changed, so the exact result is compared. The maximum of kSecond / 4 is refused
// because it would fall below the half second already set.
INSTANTIATE_TEST_SUITE_P(
    Offsets, RefusedOffsetTest,
    testing::Values(OffsetCase{"NegativeOffset", false, -1, E_INVALIDARG},
                    OffsetCase{"OffsetBeyondTheMaximum", false, kSecond + 1, S_FALSE},
                    OffsetCase{"NegativeMaximum", true, -1, E_INVALIDARG},
                    OffsetCase{"MaximumBelowTheOffset", true, kSecond / 4, E_INVALIDARG}),
    CaseName());

TEST_F(PushSourceTest, TheReadingsWantAPlaceForTheAnswer) {
    EXPECT_EQ(tested->GetPushSourceFlags(nullptr), E_POINTER);
    EXPECT_EQ(tested->GetStreamOffset(nullptr), E_POINTER);
    EXPECT_EQ(tested->GetMaxStreamOffset(nullptr), E_POINTER);
}

}  // namespace
