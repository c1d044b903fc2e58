#include "SystemDeviceSource.h"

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

// The input must hold an even number of bytes, since the copy takes all of them into size / 2
// samples.
std::vector<INT16> Samples(const std::vector<BYTE>& bytes) {
    std::vector<INT16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

class SystemDeviceSourceTest : public testing::Test {
protected:
    // The 4 is the frame size of the format in NewSource, 2 channels of 16 bits; the two must be
    // changed together.
    void SetUp() override { ring.Open(4, 4800); }

    // The opener shares the fixture's device, so a test can still deliver, fail and count after
    // the source has taken the opener.
    std::unique_ptr<SystemDeviceSource> NewSource(DeviceTiming timing = {kHangGuardMs, 10}) {
        return std::make_unique<SystemDeviceSource>(ring, status, clock, std::make_unique<FakeOpener>(device),
                                                    PcmFormat{48000, 2, 16}, timing);
    }
    // Waits for the next bytes and takes all of them.
    std::vector<INT16> Next() {
        EXPECT_EQ(ring.Wait(kHangGuardMs), S_OK);
        std::vector<BYTE> bytes(ring.Available());
        UINT32 copied = 0;
        ring.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true, &copied);
        // Cut to what Read reports, so a short read shows as missing samples and not as added
        // zeros.
        bytes.resize(copied);
        return Samples(bytes);
    }

    CaptureRing ring;
    SourceStatus status;
    ManualClock clock;
    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
};

TEST_F(SystemDeviceSourceTest, ConvertsPacketsAndHonoursTheirFlags) {
    auto source = NewSource();
    ASSERT_EQ(source->Start(), S_OK);
    EXPECT_EQ(source->Name(), L"Fake microphone");
    device->Deliver({0.5f, -0.5f, 0.25f, 0.0f});
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, -16384, 8192, 0}));
    // A silent packet's bytes are not to be read: it delivers silence of its length.
    device->Deliver({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, AUDCLNT_BUFFERFLAGS_SILENT);
    EXPECT_EQ(Next(), (std::vector<INT16>(6, 0)));
    device->Deliver({0.5f, 0.5f}, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    // A discontinuity is only counted; the packet's samples are still delivered.
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, 16384}));
    EXPECT_EQ(status.SilentPackets, 1);
    EXPECT_EQ(status.Discontinuities, 1);
    EXPECT_EQ(status.DeviceLosses, 0);
    source->Stop();
    EXPECT_EQ(device->LiveEndpoints(), 0);
}

TEST_F(SystemDeviceSourceTest, ADeviceThatGoesAwayIsCountedAndReopenedWhenItReturns) {
    auto source = NewSource();
    ASSERT_EQ(source->Start(), S_OK);
    device->Deliver({0.5f, 0.5f});
    EXPECT_EQ(Next().size(), 2u);
    // Away for one more try, back on the one after.
    device->ScriptOpens({AUDCLNT_E_DEVICE_INVALIDATED, S_OK});
    device->Fail(AUDCLNT_E_DEVICE_INVALIDATED);
    // Open 1 is Start's own, open 2 fails by the script and open 3 succeeds. The failed try in
    // between adds neither a loss nor a reopen, so both counters end at 1.
    ASSERT_TRUE(device->WaitForOpens(3));
    device->Deliver({0.25f, 0.25f});
    EXPECT_EQ(Next(), (std::vector<INT16>{8192, 8192}));
    EXPECT_EQ(status.DeviceLosses, 1);
    EXPECT_EQ(status.Reopens, 1);
    EXPECT_EQ(status.State, static_cast<LONG>(VN_STATE_RUNNING));
    // One live endpoint means that the lost one was released when its successor was opened.
    EXPECT_EQ(device->LiveEndpoints(), 1);
    source->Stop();
    EXPECT_EQ(device->LiveEndpoints(), 0);
}

TEST_F(SystemDeviceSourceTest, ADeviceThatFallsSilentIsALossToo) {
    auto source = NewSource({50, 10});
    // Scripted before Start, so S_OK answers the first open and E_FAIL the first try after the
    // loss.
    device->ScriptOpens({S_OK, E_FAIL});
    ASSERT_EQ(source->Start(), S_OK);
    ASSERT_TRUE(device->WaitForOpens(2));
    // At least 1 and not exactly 1: with a limit of only 50 ms a slow test run can see the device
    // lost again before this line.
    EXPECT_GE(status.DeviceLosses, 1);
    ASSERT_TRUE(device->WaitForOpens(3));
    device->Deliver({0.5f, 0.5f});
    EXPECT_EQ(Next(), (std::vector<INT16>{16384, 16384}));
    EXPECT_GE(status.Reopens, 1);
    source->Stop();
    EXPECT_EQ(device->LiveEndpoints(), 0);
}

TEST_F(SystemDeviceSourceTest, StopEndsTheWaitForAReturningDevice) {
    auto source = NewSource({kHangGuardMs, 10});
    ASSERT_EQ(source->Start(), S_OK);
    // Enough failures to keep the device away for the whole test, so Stop is called while the
    // source is still trying.
    device->ScriptOpens(std::vector<HRESULT>(100, E_FAIL));
    device->Fail(AUDCLNT_E_DEVICE_INVALIDATED);
    ASSERT_TRUE(device->WaitForOpens(3));
    EXPECT_EQ(status.State, static_cast<LONG>(VN_STATE_LOST));
    source->Stop();
    EXPECT_EQ(device->LiveEndpoints(), 0);
}

TEST_F(SystemDeviceSourceTest, AFailedFirstOpenIsTheResultOfStart) {
    auto source = NewSource();
    // What the runtime answers when there is no default recording device.
    const HRESULT notFound = HResultFromWin32(ERROR_NOT_FOUND);
    device->ScriptOpens({notFound});
    EXPECT_EQ(source->Start(), notFound);
    // A failure of the first open goes straight back to the caller; retrying is only for a device
    // that has already run.
    EXPECT_EQ(device->Opens(), 1);
    EXPECT_EQ(device->LiveEndpoints(), 0);
}

}  // namespace
