// The capture devices of the registered module when their device fails, as a host sees
// it through the platform's graph: a device that cannot start, with a sink that, as
// real sinks may, refuses to disconnect while it is not stopped (the capture tool's),
// and a system device lost while it runs (the private sound server stopped by its PID).
#include "CaptureHost.h"
#include "CaptureSink.h"
#include "CaseName.h"
#include "DeviceLibraryClient.h"
#include "Event.h"
#include "FilterLoader.h"
#include "LinuxCommand.h"
#include "ModuleEntries.h"
#include "ScopedSettings.h"
#include "Timing.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

const wchar_t kTestSignal[] = L"Varnock Halcyra (test signal)";
const wchar_t kDefaultDevice[] = L"Varnock Halcyra (default recording device)";
const wchar_t kWavReplay[] = L"Varnock Halcyra (WAV replay)";
const std::string kAudioServer = "'" HALCYRA_AUDIO_SERVER_SCRIPT "'";
// A lost device is noticed after the library's two-second watchdog, and a sound server
// takes seconds to come back: twice the hang guard.
constexpr DWORD kDeviceGuardMs = 2 * kHangGuardMs;

// The graph's last Release on a thread of its own. A teardown that never ends (the
// runtime's, for a sink that it cannot disconnect) is left behind, so that the test
// fails instead of hanging.
bool ReleasedWithin(IUnknown* object, DWORD timeoutMs) {
    auto returned = std::make_shared<UniqueHandle>(NewEvent(EventReset::Manual));
    const HANDLE signal = returned->get();
    std::thread([object, returned] {
        object->Release();
        SetEvent(returned->get());
    }).detach();
    return WaitForSingleObject(signal, timeoutMs) == WAIT_OBJECT_0;
}

bool UnderWineWithTheServer() {
    if (!UnixPath(L"C:\\")) return false;
    LinuxCommand status(kAudioServer + " status");
    return status.Wait() == 0;
}

// A host's graph: an instance bound from its moniker, connected straight to the capture
// tool's sink, which counts what arrives.
class HostGraph : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(CallRegistrationEntry("DllRegisterServer"), S_OK); }
    static void TearDownTestSuite() { EXPECT_EQ(CallRegistrationEntry("DllUnregisterServer"), S_OK); }

    void TearDown() override {
        if (graph) {
            if (control) control->Stop();
            ExpectTornDown();
        }
    }

    void Build(const wchar_t* name) {
        std::optional<CategoryInstance> instance;
        for (CategoryInstance& found : CaptureDeviceInstances()) {
            if (found.FriendlyName == name) instance = found;
        }
        ASSERT_TRUE(instance) << "the instance is not registered";
        ASSERT_EQ(instance->Moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, capture.put_void()), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.put_void()),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(capture.get(), name), S_OK);
        ASSERT_EQ(CaptureSink::Create(sink.put()), S_OK);
        ASSERT_EQ(sink->Input().CountOnly(nullptr), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.get(), L"Sink"), S_OK);
        ComPtr<IEnumPins> pins;
        ComPtr<IPin> output;
        ASSERT_EQ(capture->EnumPins(pins.put()), S_OK);
        ASSERT_EQ(pins->Next(1, output.put(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(output.get(), &sink->Input(), nullptr), S_OK);
        ASSERT_EQ(graph.query(IID_IMediaControl, &control), S_OK);
        ASSERT_EQ(graph.query(IID_IMediaEventEx, &events), S_OK);
    }

    // The next event for which wanted is true, every event taken kept in seen.
    std::optional<GraphEvent> NextEvent(const std::function<bool(const GraphEvent&)>& wanted, DWORD timeoutMs) {
        return NextGraphEvent(events.get(), wanted, timeoutMs, &seen);
    }
    bool Seen(long code) const {
        for (const GraphEvent& event : seen) {
            if (event.Code == code) return true;
        }
        return false;
    }
    FILTER_STATE SinkState() {
        FILTER_STATE state = State_Running;
        sink->GetState(0, &state);
        return state;
    }
    // Everything let go, the graph last, within the hang guard.
    void ExpectTornDown() {
        events.reset();
        control.reset();
        sink.reset();
        capture.reset();
        EXPECT_TRUE(ReleasedWithin(graph.detach(), kHangGuardMs)) << "the graph's teardown did not end";
    }

    ComPtr<IBaseFilter> capture;
    ComPtr<IGraphBuilder> graph;
    ComPtr<CaptureSink> sink;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    std::vector<GraphEvent> seen;
};

// The device's start fails for a cause that arises after the connection.
struct StartFailureCase {
    const char* name;
    const wchar_t* instance;
    HRESULT cause;
};

class DeviceThatCannotStart : public HostGraph, public testing::WithParamInterface<StartFailureCase> {};

TEST_P(DeviceThatCannotStart, EndsItsStreamWithTheCauseAndTheGraphStopsAndGoes) {
    const StartFailureCase& c = GetParam();
    const std::wstring wav = TemporaryPath(L"removed.wav");
    ASSERT_TRUE(WriteWavFile(wav, PlainPcm(2, 48000, 16), std::vector<BYTE>(48000 * 4)));
    ScopedVariable file(L"VNINTRFC_WAV_FILE", wav.c_str());
    ASSERT_NO_FATAL_FAILURE(Build(c.instance));
    DeleteFileW(wav.c_str());
    ScopedVariable level(L"VNINTRFC_SIGNAL_LEVEL", c.instance == kTestSignal ? L"loud" : nullptr);

    EXPECT_TRUE(SUCCEEDED(control->Run()));
    const auto aborted = NextEvent([](const GraphEvent& event) { return event.Code == EC_ERRORABORT; }, kHangGuardMs);
    ASSERT_TRUE(aborted) << "the host did not hear why the device did not start";
    EXPECT_EQ(static_cast<HRESULT>(aborted->First), c.cause);
    // The stream ended: the sink's completion reaches the host too.
    EXPECT_TRUE(Seen(EC_COMPLETE) || NextEvent([](const GraphEvent& event) { return event.Code == EC_COMPLETE; },
                                               kHangGuardMs));
    EXPECT_EQ(sink->Input().Progress(false).Bytes, 0u);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(SinkState(), State_Stopped);
    ExpectTornDown();
}

INSTANTIATE_TEST_SUITE_P(Causes, DeviceThatCannotStart, testing::Values(
    StartFailureCase{"WavFileRemoved", kWavReplay, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    StartFailureCase{"SettingRefusedAtOpen", kTestSignal, static_cast<HRESULT>(0x80040A01L)}),
    CaseName());

// The default recording device with the sound server stopped by its PID: no server.
TEST_F(HostGraph, WithoutASoundServerTheDefaultDeviceEndsItsStreamWithTheCause) {
    if (!UnderWineWithTheServer()) GTEST_SKIP() << "the private audio server is not running under Wine";
    ASSERT_NO_FATAL_FAILURE(Build(kDefaultDevice));
    LinuxCommand stop(kAudioServer + " stop");
    ASSERT_EQ(stop.Wait(), 0);
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    const auto aborted = NextEvent([](const GraphEvent& event) { return event.Code == EC_ERRORABORT; }, kDeviceGuardMs);
    LinuxCommand start(kAudioServer + " start");
    EXPECT_EQ(start.Wait(), 0);
    ASSERT_TRUE(aborted) << "the host did not hear why the device did not start";
    EXPECT_TRUE(FAILED(static_cast<HRESULT>(aborted->First)));
    std::printf("cause without a sound server: 0x%08lX\n", static_cast<unsigned long>(aborted->First));
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(SinkState(), State_Stopped);
    ExpectTornDown();
}

// The device library of the module, as a host in its process reads its losses.
class DeviceLost : public HostGraph {
protected:
    void SetUp() override {
        if (!UnderWineWithTheServer()) GTEST_SKIP() << "the private audio server is not running under Wine";
        library.Load(ProgramFolder());
        ASSERT_TRUE(library.Present());
        ASSERT_EQ(library.ReadMark(&before), S_OK);
        ASSERT_NO_FATAL_FAILURE(Build(kDefaultDevice));
        ASSERT_EQ(capture.query(IID_IUnknown, &identity), S_OK);
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        for (const DWORD start = GetTickCount(); sink->Input().Progress(false).Bytes < 48000 * 4;) {
            ASSERT_LT(GetTickCount() - start, kDeviceGuardMs) << "the device delivers nothing";
            Sleep(20);
        }
    }
    std::optional<GraphEvent> NextLossEvent() {
        return NextEvent([](const GraphEvent& event) { return event.Code == EC_DEVICE_LOST; }, kDeviceGuardMs);
    }
    void ExpectLossEvent(const std::optional<GraphEvent>& event, LONG_PTR state) {
        ASSERT_TRUE(event) << "no EC_DEVICE_LOST " << state;
        EXPECT_EQ(event->First, reinterpret_cast<LONG_PTR>(identity.get())) << "not the filter's IUnknown";
        EXPECT_EQ(event->Second, state);
    }
    std::vector<DeviceLoss> LossesSince() {
        std::vector<DeviceLoss> losses;
        EXPECT_EQ(library.ReadLosses(before.Losses, &losses), S_OK);
        return losses;
    }

    DeviceLibraryClient library;
    DeviceMark before;
    ComPtr<IUnknown> identity;
};

TEST_F(DeviceLost, WhileRunningIsReportedAsGoneThenBackBesideTheLibrarysLoss) {
    LinuxCommand outage(kAudioServer + " outage 2");
    ASSERT_TRUE(outage.Started());
    ExpectLossEvent(NextLossEvent(), 0);
    ExpectLossEvent(NextLossEvent(), 1);
    EXPECT_EQ(outage.Wait(), 0);
    const std::vector<DeviceLoss> losses = LossesSince();
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_FALSE(losses[0].Ongoing);
    EXPECT_GT(losses[0].Frames, 0u) << "no silence stood in for the time away";
    EXPECT_EQ(control->Stop(), S_OK);
}

TEST_F(DeviceLost, AndStillAwayAtStopIsNoLongerOngoingOnceStopped) {
    LinuxCommand stop(kAudioServer + " stop");
    ASSERT_EQ(stop.Wait(), 0);
    ExpectLossEvent(NextLossEvent(), 0);
    ASSERT_EQ(LossesSince().size(), 1u);
    EXPECT_TRUE(LossesSince()[0].Ongoing);
    EXPECT_EQ(control->Stop(), S_OK);
    LinuxCommand start(kAudioServer + " start");
    EXPECT_EQ(start.Wait(), 0);
    const std::vector<DeviceLoss> losses = LossesSince();
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_FALSE(losses[0].Ongoing) << "a stopped device's loss is still reported as going on";
}

}  // namespace
