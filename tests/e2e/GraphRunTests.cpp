// The shipped module in the platform's filter graph as a host uses it: registered,
// created through the registry, attached to the device library's test signal and
// connected to the capture tool's WAV sink; run and stopped over and over, torn down
// and built again, and let go by the runtime at the end of every test.
#include "CaptureSink.h"
#include "ClassOverride.h"
#include "FilterLoader.h"
#include "HalcyraControl.h"
#include "LeakCheck.h"
#include "ModuleEntries.h"
#include "ModuleLookup.h"
#include "ParkingAllocator.h"
#include "Results.h"
#include "Timing.h"
#include "ToolTestFiles.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

// Two capture buffers of the default format: a twentieth of a second each.
constexpr ULONGLONG kTwoBuffers = 2 * 9600;

bool ModuleLoaded() { return GetModuleHandleW(kModuleFile) != nullptr; }

class GraphRunTest : public LeakCheckedTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(CallRegistrationEntry("DllRegisterServer"), S_OK); }
    static void TearDownTestSuite() { EXPECT_EQ(CallRegistrationEntry("DllUnregisterServer"), S_OK); }

    void TearDown() override {
        ReleaseGraph();
        ExpectModuleUnloads();
        LeakCheckedTest::TearDown();
    }

    void BuildGraph() {
        ASSERT_EQ(CoCreateInstance(CLSID_OsprelFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.put_void()),
                  S_OK);
        BuildGraphAroundFilter();
    }

    // The graph around the filter already created.
    void BuildGraphAroundFilter() {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.put_void()),
                  S_OK);
        ComPtr<IDeviceAttach> attach;
        ComPtr<ICaptureEnable> enable;
        ASSERT_EQ(filter.query(IID_IDeviceAttach, &attach), S_OK);
        attachedAt = Seconds();
        ASSERT_EQ(attach->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
        ASSERT_EQ(filter.query(IID_ICaptureEnable, &enable), S_OK);
        ASSERT_EQ(enable->EnableCapture(1), S_OK);
        ASSERT_EQ(CaptureSink::Create(sink.put()), S_OK);
        ASSERT_EQ(graph->AddFilter(filter.get(), L"Varnock Halcyra Filter"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink.get(), L"WAV Writer"), S_OK);
        ComPtr<IPin> output;
        ASSERT_EQ(filter->FindPin(L"1", output.put()), S_OK);
        ASSERT_EQ(graph->ConnectDirect(output.get(), &sink->Input(), nullptr), S_OK);
        ASSERT_EQ(sink->Input().OpenOutput(file.Path()), S_OK);
        ASSERT_EQ(graph.query(IID_IMediaControl, &control), S_OK);
        ASSERT_EQ(graph.query(IID_IMediaEventEx, &events), S_OK);
    }

    void RunUntilTwoMoreBuffers() {
        const ULONGLONG before = sink->Input().Progress(false).Bytes;
        const HRESULT ran = control->Run();
        ASSERT_TRUE(ran == S_OK || ran == S_FALSE) << std::hex << ran;
        ExpectState(State_Running);
        const DWORD start = GetTickCount();
        while (sink->Input().Progress(false).Bytes < before + kTwoBuffers) {
            ASSERT_LT(GetTickCount() - start, kHangGuardMs) << "no samples arrived";
            Sleep(5);
        }
    }

    void StopGraph() {
        ASSERT_EQ(control->Stop(), S_OK);
        ExpectState(State_Stopped);
    }

    void ExpectState(OAFilterState wanted) {
        OAFilterState state = -1;
        EXPECT_TRUE(SUCCEEDED(control->GetState(kHangGuardMs, &state)));
        EXPECT_EQ(state, wanted);
    }

    void ReleaseGraph() {
        if (control) control->Stop();
        if (sink) {
            EXPECT_EQ(sink->Input().CloseOutput(), S_OK);
        }
        events.reset();
        control.reset();
        filter.reset();
        // The graph lets its filters go with its last reference.
        if (graph) {
            EXPECT_EQ(graph.detach()->Release(), 0u);
        }
        if (sink) {
            EXPECT_EQ(sink.detach()->Release(), 0u);
        }
    }

    // Once every object of it is gone, the module may go and the runtime unloads it.
    static void ExpectModuleUnloads() {
        const HMODULE module = GetModuleHandleW(kModuleFile);
        if (module == nullptr) return;
        const LPFNCANUNLOADNOW canUnloadNow = ProcAddress<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
        ASSERT_NE(canUnloadNow, nullptr);
        EXPECT_EQ(canUnloadNow(), S_OK);
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_FALSE(ModuleLoaded());
    }

    static double Seconds() {
        LARGE_INTEGER counter{};
        LARGE_INTEGER frequency{};
        QueryPerformanceCounter(&counter);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
    }

    double attachedAt = 0;
    TempFile file;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> filter;
    ComPtr<CaptureSink> sink;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
};

TEST_F(GraphRunTest, OneGraphRunsAndStopsDozensOfTimes) {
    ASSERT_NO_FATAL_FAILURE(BuildGraph());
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_NO_FATAL_FAILURE(RunUntilTwoMoreBuffers());
        ASSERT_NO_FATAL_FAILURE(StopGraph());
    }
    EXPECT_TRUE(ModuleLoaded());
}

TEST_F(GraphRunTest, AGraphTornDownIsBuiltAgainFromTheReloadedModule) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(BuildGraph());
        ASSERT_NO_FATAL_FAILURE(RunUntilTwoMoreBuffers());
        ASSERT_NO_FATAL_FAILURE(StopGraph());
        ReleaseGraph();
        ASSERT_NO_FATAL_FAILURE(ExpectModuleUnloads());
    }
}

// Loaded by path, a filter made through its factory, run, stopped and released, and the
// module freed once it can unload, twenty times: the device library goes with it.
TEST_F(GraphRunTest, TwentyReloadsLeaveTheDeviceLibraryUnloaded) {
    ASSERT_EQ(GetModuleHandleW(VN_LIBRARY_FILE), nullptr) << "loaded before the reloads";
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        const HMODULE module = LoadModuleBesideProgram();
        ASSERT_NE(module, nullptr);
        const auto getClassObject = ProcAddress<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
        const auto canUnloadNow = ProcAddress<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
        ASSERT_TRUE(getClassObject != nullptr && canUnloadNow != nullptr);
        {
            ComPtr<IClassFactory> factory;
            ASSERT_EQ(getClassObject(CLSID_OsprelFilter, IID_IClassFactory, factory.put_void()), S_OK);
            ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
        }
        ASSERT_NO_FATAL_FAILURE(BuildGraphAroundFilter());
        ASSERT_NO_FATAL_FAILURE(RunUntilTwoMoreBuffers());
        ASSERT_NO_FATAL_FAILURE(StopGraph());
        ReleaseGraph();
        EXPECT_EQ(canUnloadNow(), S_OK);
        FreeLibrary(module);
        EXPECT_FALSE(ModuleLoaded());
    }
    EXPECT_EQ(GetModuleHandleW(VN_LIBRARY_FILE), nullptr) << "the device library stayed loaded";
}

// The sink offers an allocator that serves the pin once more after the pin's Stop has
// begun: the fill that follows fails, and the host hears of it through its events.
// The counter of the first frame that reaches the sink after each Run.
class FirstCounter final : public SampleObserver {
public:
    void Expect() {
        seen_ = false;
        ResetEvent(arrived_.get());
    }
    bool Wait() { return WaitForSingleObject(arrived_.get(), kHangGuardMs) == WAIT_OBJECT_0; }
    UINT32 Counter() const { return counter_; }
    // The next sample is held for holdMs, as a slow sink would; true once it is held.
    bool HoldNext(DWORD holdMs) {
        ResetEvent(holding_.get());
        holdMs_ = holdMs;
        return WaitForSingleObject(holding_.get(), kHangGuardMs) == WAIT_OBJECT_0;
    }

    HRESULT OnSample(IMediaSample* sample) override {
        if (const DWORD hold = holdMs_.exchange(0)) {
            SetEvent(holding_.get());
            Sleep(hold);
        }
        BYTE* data = nullptr;
        if (!seen_ && SUCCEEDED(sample->GetPointer(&data)) && sample->GetActualDataLength() >= 4) {
            // A stereo 16-bit frame holds its number in its four bytes.
            counter_ = data[0] | data[1] << 8 | data[2] << 16 | static_cast<UINT32>(data[3]) << 24;
            seen_ = true;
            SetEvent(arrived_.get());
        }
        return S_OK;
    }

private:
    UniqueHandle arrived_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle holding_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<DWORD> holdMs_{0};
    std::atomic<bool> seen_{false};
    std::atomic<UINT32> counter_{0};
};

// The device opens at AttachDevice, long before the host runs the graph: what it
// recorded meanwhile is not delivered, neither at the first Run nor after a Stop,
// whether the Stop found the pin waiting for audio or delivering to a slow sink.
TEST_F(GraphRunTest, AHostThatRunsLaterGetsNoAudioFromBeforeTheRun) {
    constexpr double kFramesPerSecond = 48000;
    // The frames of the library's 10 ms period end up to a period after the Run, and
    // the device starts a little after AttachDevice is called.
    constexpr double kMostBefore = 0.030;
    SetEnvironmentVariableW(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ASSERT_NO_FATAL_FAILURE(BuildGraph());
    SetEnvironmentVariableW(VN_ENV_SIGNAL, nullptr);
    ASSERT_EQ(sink->Input().CloseOutput(), S_OK);
    FirstCounter first;
    ASSERT_EQ(sink->Input().CountOnly(&first), S_OK);
    struct Pass {
        DWORD waitMs;
        // How the next Stop finds the pin: inside the sink's Receive, not waiting.
        bool nextStopWhileDelivering;
    };
    // The last wait is shorter than the device's ring holds, so that it keeps all of it.
    for (const Pass pass : {Pass{2000, false}, Pass{1000, true}, Pass{300, false}}) {
        Sleep(pass.waitMs);
        first.Expect();
        const double runAt = Seconds();
        ASSERT_NO_FATAL_FAILURE(RunUntilTwoMoreBuffers());
        ASSERT_TRUE(first.Wait());
        // Frame n of the counter was recorded n frames after the device opened.
        const double before = runAt - attachedAt - first.Counter() / kFramesPerSecond;
        std::printf("audio from before the Run after %lu ms: %.1f ms\n", pass.waitMs, before * 1000);
        EXPECT_LT(before, kMostBefore);
        if (pass.nextStopWhileDelivering) {
            ASSERT_TRUE(first.HoldNext(50)) << "no sample reached the sink";
        }
        ASSERT_NO_FATAL_FAILURE(StopGraph());
    }
}

TEST_F(GraphRunTest, AFillThatStartsAfterStopBeganReachesTheHostAsErrorAbort) {
    ComPtr<ParkingAllocator> allocator;
    ASSERT_EQ(ParkingAllocator::Create(allocator.put()), S_OK);
    {
        ClassOverride memoryAllocator(CLSID_MemoryAllocator, allocator.get());
        ASSERT_EQ(memoryAllocator.Registered(), S_OK);
        ASSERT_NO_FATAL_FAILURE(BuildGraph());
    }
    ASSERT_NO_FATAL_FAILURE(RunUntilTwoMoreBuffers());
    allocator->Arm();
    ASSERT_TRUE(allocator->WaitUntilParked(kHangGuardMs)) << "the pin does not use the sink's allocator";
    ASSERT_NO_FATAL_FAILURE(StopGraph());

    bool aborted = false;
    long code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    while (!aborted && events->GetEvent(&code, &first, &second, kHangGuardMs) == S_OK) {
        if (code == EC_ERRORABORT) {
            aborted = true;
            EXPECT_EQ(static_cast<HRESULT>(first), VFW_E_NOT_RUNNING);
        }
        EXPECT_EQ(events->FreeEventParams(code, first, second), S_OK);
    }
    EXPECT_TRUE(aborted);
}

}  // namespace
