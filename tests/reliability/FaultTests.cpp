// Devices that misbehave: one that fails to open, one that never has data until it is
// cancelled, one that returns short reads, and one that blocks. In each case the filter
// keeps answering the host and stops on request.
#include "CaptureFixture.h"
#include "CaptureRig.h"
#include "ReliabilityWaits.h"
#include "SinkBehaviour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bytes that the short-reading device makes ready per wait: not even one frame.
constexpr UINT32 ShortRead = 3;
// Samples to wait for, empty ones included; the test then requires the data of at least half as
// many reads.
constexpr int ShortReadSamples = 50;

// The host's calls that must still be answered while the worker is stuck in the device,
// made on another thread so that a hang fails the test instead of blocking it.
testing::AssertionResult HostStillAnswered(CaptureRig& rig) {
    // Filled on the other thread and read only once that call has returned, so it needs no lock.
    std::vector<std::string> failures;
    auto expect = [&](const char* call, HRESULT hr) {
        // Success codes other than S_OK pass: S_FALSE from QueryAccept is an answer too.
        if (FAILED(hr)) failures.push_back(std::string(call) + " failed");
    };
    BackgroundCall host([&] {
        IBaseFilter* filter = rig.Filter();
        FILTER_STATE state = State_Stopped;
        expect("the filter's GetState", filter->GetState(0, &state));
        OAFilterState graphState = 0;
        expect("the graph's GetState", rig.Control()->GetState(0, &graphState));
        ComPtr<IAMStreamConfig> config;
        expect("QueryInterface(IAMStreamConfig)", filter->QueryInterface(IID_IAMStreamConfig, config.put_void()));
        AM_MEDIA_TYPE* format = nullptr;
        if (config) expect("GetFormat", config->GetFormat(&format));
        ComPtr<IEnumPins> pins;
        ComPtr<IPin> pin;
        expect("EnumPins", filter->EnumPins(pins.put()));
        if (pins) expect("IEnumPins::Next", pins->Next(1, pin.put(), nullptr));
        if (pin && format != nullptr) {
            expect("QueryAccept", pin->QueryAccept(format));
            AM_MEDIA_TYPE connected = {};
            expect("ConnectionMediaType", pin->ConnectionMediaType(&connected));
            // The format block of the returned type belongs to the caller; the zeroed start leaves
            // nothing to free if the call failed.
            ClearMediaType(&connected);
        }
        DestroyMediaType(format);
        ComPtr<ISilenceControl> silence;
        expect("QueryInterface(ISilenceControl)", filter->QueryInterface(IID_ISilenceControl, silence.put_void()));
        if (silence) expect("SetSilence", silence->SetSilence(0));
        FILTER_INFO info = {};
        expect("QueryFilterInfo", filter->QueryFilterInfo(&info));
        // QueryFilterInfo adds a reference to the graph, which the caller must give back.
        if (info.pGraph != nullptr) info.pGraph->Release();
    });
    if (!host.ReturnedWithin(kHangGuardMs)) return testing::AssertionFailure() << "the host's calls did not return";
    if (!failures.empty()) return testing::AssertionFailure() << failures.front();
    return testing::AssertionSuccess();
}

// Compares the count of active objects around each test. The rigs are locals of the test body and
// so are gone by TearDown, where a higher count means that an object outlived its rig.
class Faults : public testing::Test {
protected:
    void SetUp() override { objectsBefore_ = ActiveObjectCount; }
    void TearDown() override { EXPECT_EQ(ActiveObjectCount, objectsBefore_); }

    // The filter connected to the counting sink with the double as its device.
    void BuildWithDouble(CaptureRig& rig) {
        std::string step;
        // A failed ASSERT here leaves only this helper; the test body goes on.
        ASSERT_EQ(rig.Build({FilterOrigin::Linked, TestSignalSettings(), &sink_, nullptr, 0}, &step), S_OK) << step;
        // The device is a member of the fixture and not on the heap: this reference is for the
        // holder, and the one it starts with stays, so refCount must be back at 1 once the rig is
        // gone.
        device_.AddRef();
        ASSERT_TRUE(rig.LinkedPin()->Device.attach(RecordingDeviceHolder(&device_)));
        sink_.Start(SinkMode::Count, rig.SinkFilter());
    }

    LONG objectsBefore_ = 0;
    ScriptedDevice device_;
    SinkBehaviour sink_;
};

struct OpenFailure {
    std::string name;
    const wchar_t* Setting;  // a malformed setting to make, or null
    DWORD OpenValue;
};

void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

class DeviceFailsToOpen : public Faults, public testing::WithParamInterface<OpenFailure> {};

// One rig goes through both halves: a failed attach must leave it able to run without samples, and
// a later good attach must make the same graph deliver.
TEST_P(DeviceFailsToOpen, ThePinStaysWithoutADeviceRunsEmptyAndCanAttachLater) {
    CaptureRig rig;
    std::string step;
    ASSERT_EQ(rig.Build({FilterOrigin::Linked, TestSignalSettings(), &sink_, nullptr, 0}, &step), S_OK) << step;
    sink_.Start(SinkMode::Count, rig.SinkFilter());
    ComPtr<IDeviceAttach> attach;
    ASSERT_EQ(rig.Filter()->QueryInterface(IID_IDeviceAttach, attach.put_void()), S_OK);
    if (GetParam().Setting != nullptr) SetEnvironmentVariableW(GetParam().Setting, L"not a number");
    EXPECT_EQ(attach->AttachDevice(GetParam().OpenValue), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(rig.LinkedDevice(), nullptr);

    ASSERT_EQ(rig.Control()->Run(), S_OK);
    EXPECT_TRUE(HostStillAnswered(rig));
    OAFilterState state = State_Stopped;
    EXPECT_EQ(rig.Control()->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    ASSERT_EQ(rig.Control()->Stop(), S_OK);
    EXPECT_EQ(sink_.Samples, 0) << "a pin without a device starts no worker";

    // Valid settings must be back before the second attach; the malformed value would otherwise
    // still be in the environment.
    ApplyTestSignalSettings(TestSignalSettings());
    EXPECT_EQ(attach->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(rig.Control()->Run(), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return sink_.Samples >= 3; }, kHangGuardMs));
    EXPECT_EQ(rig.Control()->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Reliability, DeviceFailsToOpen,
                         testing::Values(OpenFailure{"UnknownSource", nullptr, 0x7FFF},
                                         OpenFailure{"MalformedSetting", VN_ENV_SAMPLE_RATE,
                                                     VN_SOURCE_TEST_SIGNAL}),
                         CaseName());

TEST_F(Faults, ADeviceWithNothingUntilCancelledKeepsTheFilterAnsweringAndStops) {
    device_.waitUntilCancelled = true;
    {
        CaptureRig rig;
        BuildWithDouble(rig);
        // Repeated runs show that the device's wait can be entered again after a stop has
        // cancelled it.
        for (int run = 0; run < 3; ++run) {
            ASSERT_EQ(rig.Control()->Run(), S_OK);
            // Host calls made before the worker is inside the device's wait would prove nothing
            // about it.
            ASSERT_TRUE(WaitUntil([&] { return rig.LinkedPin()->WaitingForData.load(); }, kHangGuardMs));
            EXPECT_TRUE(HostStillAnswered(rig)) << "run " << run;
            ASSERT_TRUE(StopsOnRequest(rig, device_)) << "run " << run;
        }
        EXPECT_GE(device_.cancelCount, 3);
    }
    EXPECT_EQ(sink_.Samples, 0);
    // Checked outside the inner block, since the rig must release its reference first.
    EXPECT_EQ(device_.refCount, 1);
    EXPECT_EQ(device_.closeCount, 1);
}

TEST_F(Faults, ShortReadsAreDeliveredAsTheyComeAndTheFilterStops) {
    device_.arrivingPerWait = ShortRead;
    {
        CaptureRig rig;
        BuildWithDouble(rig);
        ASSERT_EQ(rig.Control()->Run(), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return sink_.Samples >= ShortReadSamples; }, kHangGuardMs));
        EXPECT_TRUE(HostStillAnswered(rig));
        ASSERT_TRUE(StopsOnRequest(rig, device_));
        const ULONGLONG delivered = rig.Sink().Progress(false).Bytes;
        // Each sample with data must carry exactly one read: 50 samples of which 4 are empty make
        // 46 * 3 = 138 bytes.
        EXPECT_EQ(delivered, ShortRead * static_cast<ULONGLONG>(sink_.Samples - sink_.EmptySamples));
        // Without this the equality above would also hold for nothing but empty samples, as 0 = 0.
        // It asks for 3 * 25 = 75 bytes.
        EXPECT_GE(delivered, ShortRead * static_cast<ULONGLONG>(ShortReadSamples / 2));
    }
    EXPECT_EQ(device_.refCount, 1);
}

TEST_F(Faults, ADeviceThatBlocksHoldsOnlyTheWorkerAndTheStopEndsWithIt) {
    // With 1048576 bytes ready, it is the stall and not a lack of data that holds the worker.
    device_.ready = 1 << 20;
    device_.stallNextAvailable = true;
    {
        CaptureRig rig;
        BuildWithDouble(rig);
        ASSERT_EQ(rig.Control()->Run(), S_OK);
        ASSERT_TRUE(device_.WaitForStall(kHangGuardMs));
        EXPECT_TRUE(HostStillAnswered(rig));
        {
            // E_PENDING stands until Stop has returned, so S_OK below can only be Stop's own
            // result.
            HRESULT result = E_PENDING;
            BackgroundCall stop([&] { result = rig.Control()->Stop(); });
            // The stop has begun, and waits for the fill that the device holds.
            EXPECT_TRUE(WaitUntil([&] { return !rig.LinkedPin()->Streaming; }, kHangGuardMs));
            // Resumed only after the wait for Streaming to drop, so that the stop is seen to begin
            // while the device still blocks.
            device_.Resume();
            // Ends the test before result is read if the other thread may still write it.
            ASSERT_TRUE(stop.ReturnedWithin(kHangGuardMs)) << "Stop did not return once the device did";
            EXPECT_EQ(result, S_OK);
        }
        FILTER_STATE state = State_Running;
        EXPECT_EQ(rig.Filter()->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
    }
    EXPECT_EQ(device_.refCount, 1);
}

}  // namespace
