// IAMResourceControl on the capture-device filter, in the platform's graph: a reserved
// device stays open across Stop and Pause, so the next run goes on with the stream the
// device kept, until the last reservation is released; reservations are counted.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"
#include "Timing.h"

#include <cstdio>
#include <cstring>

namespace {

class DeviceReservationTest : public CaptureDeviceInterfaceTest<IAMResourceControl, IID_IAMResourceControl, false> {
protected:
    // The counter's number in the first frame of the run's first sample, after a run
    // that delivered whole counter frames.
    UINT32 RunAndReadFirstFrame() {
        const size_t before = grabbed.samples.size();
        EXPECT_TRUE(SUCCEEDED(Run()));
        EXPECT_TRUE(grabbed.WaitFor(static_cast<int>(before) + 3, kHangGuardMs));
        EXPECT_EQ(Stop(), S_OK);
        UINT32 first = 0;
        if (grabbed.samples.size() > before && grabbed.samples[before].bytes.size() >= 4) {
            std::memcpy(&first, grabbed.samples[before].bytes.data(), 4);
        }
        return first;
    }
};

// The counter signal counts its frames from the device's Open: a run that starts at
// frame 0 opened the device anew.
TEST_F(DeviceReservationTest, AReservedDeviceIsNotOpenedAgainAtTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr), S_OK);
    EXPECT_EQ(RunAndReadFirstFrame(), 0u);
    const UINT32 second = RunAndReadFirstFrame();
    EXPECT_GT(second, 0u);
    EXPECT_GT(RunAndReadFirstFrame(), second);
    ASSERT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), S_OK);
    // Released while stopped, the device is closed: the next run opens it again.
    EXPECT_EQ(RunAndReadFirstFrame(), 0u);
}

TEST_F(DeviceReservationTest, WithoutAReservationEveryRunOpensTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(RunAndReadFirstFrame(), 0u);
    EXPECT_EQ(RunAndReadFirstFrame(), 0u);
}

TEST_F(DeviceReservationTest, AFormatChangedWhileReservedIsOpenedAtTheNextRun) {
    ASSERT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr), S_OK);
    CMediaTypeRecord type;
    MakePcmType(&type, 48000, 2, 16);
    ASSERT_EQ(pin->SetFormat(&type), S_OK);
    MakePcmType(&type, 44100, 2, 16);
    ASSERT_EQ(pin->SetFormat(&type), S_OK);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(RunAndReadFirstFrame(), 0u);
    EXPECT_GT(RunAndReadFirstFrame(), 0u);
    ASSERT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), S_OK);
}

TEST_F(DeviceReservationTest, ReservationsAreCounted) {
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr), S_OK);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr), S_OK);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), S_FALSE);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), S_OK);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), E_UNEXPECTED);
}

struct RefusedCase {
    const char* name;
    DWORD flags;
    bool reservedPointer;
    HRESULT result;
};

class RefusedReservationTest : public DeviceReservationTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedReservationTest, IsRefusedAndCountsNothing) {
    int reserved = 0;
    void* const pointer = GetParam().reservedPointer ? &reserved : nullptr;
    EXPECT_EQ(tested->Reserve(GetParam().flags, pointer), GetParam().result);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), E_UNEXPECTED);
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedReservationTest,
                         testing::Values(RefusedCase{"UnknownFlags", 2, false, E_INVALIDARG},
                                         RefusedCase{"BothFlags", 3, false, E_INVALIDARG},
                                         RefusedCase{"AReservedPointer", AMRESCTL_RESERVEFLAGS_RESERVE, true,
                                                     E_INVALIDARG}),
                         CaseName());

TEST_F(DeviceReservationTest, ASourceThatDoesNotOpenIsNotReserved) {
    // The last recording device that an open value can name: none here.
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_DEVICE(0xFF)), S_OK);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), E_UNEXPECTED);
}

// What a start costs with and without the device kept open, on the system's default
// recording device (the sound server's): a figure, not a verdict.
TEST_F(DeviceReservationTest, AStartOfAReservedDeviceCostsNoOpen) {
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_DEFAULT_DEVICE), S_OK);
    ASSERT_NO_FATAL_FAILURE(Connect());
    if (FAILED(tested->Reserve(AMRESCTL_RESERVEFLAGS_RESERVE, nullptr))) GTEST_SKIP() << "no recording device";
    const auto millisecondsPerStart = [this] {
        constexpr int kStarts = 10;
        LARGE_INTEGER frequency, begin, end;
        QueryPerformanceFrequency(&frequency);
        double total = 0;
        for (int i = 0; i < kStarts; ++i) {
            QueryPerformanceCounter(&begin);
            EXPECT_TRUE(SUCCEEDED(Control()->Pause()));
            QueryPerformanceCounter(&end);
            EXPECT_EQ(Stop(), S_OK);
            total += static_cast<double>(end.QuadPart - begin.QuadPart) * 1000 / frequency.QuadPart;
        }
        return total / kStarts;
    };
    const double reserved = millisecondsPerStart();
    ASSERT_EQ(tested->Reserve(AMRESCTL_RESERVEFLAGS_UNRESERVE, nullptr), S_OK);
    const double unreserved = millisecondsPerStart();
    std::printf("[ figure ] a start of the default recording device: %.2f ms reserved, %.2f ms not (%.1f times)\n",
                reserved, unreserved, unreserved / reserved);
}

}  // namespace
