// A thousand pause and stop cycles of a connected filter, a share of them with the
// worker in each of its states when the stop comes: no hang, no leak, and the module
// free to unload at the end.
#include "CaptureFixture.h"
#include "CaptureRig.h"
#include "HandleInventory.h"
#include "ModuleEntry.h"
#include "ReliabilityWaits.h"
#include "SinkBehaviour.h"

#include <gtest/gtest.h>

namespace {

enum class DeviceKind {
    CounterSignal,          // the device library's counter, unpaced
    NothingUntilCancelled,  // a double: nothing ready, and a wait that lasts until cancelled
    NothingAfterWait,       // a double: nothing ready, and a wait that returns at once
    None,
};

struct CycleCase {
    std::string name;
    DeviceKind Device;
    SinkMode Sink;
    // The worker is where the case wants it.
    bool (*Reached)(const CHalcyraStream& pin, const SinkBehaviour& sink);
};

constexpr int CyclesPerState = 143;  // seven states: 1001 cycles
constexpr int AllocatorBuffers = 6;

const CycleCase CycleCases[] = {
    {"Delivering", DeviceKind::CounterSignal, SinkMode::Count,
     [](const CHalcyraStream&, const SinkBehaviour& sink) { return sink.Samples >= 2; }},
    {"WaitingInTheDevice", DeviceKind::NothingUntilCancelled, SinkMode::Count,
     [](const CHalcyraStream& pin, const SinkBehaviour&) { return pin.WaitingForData.load(); }},
    {"SleepingAfterAnEmptyWait", DeviceKind::NothingAfterWait, SinkMode::Count,
     [](const CHalcyraStream&, const SinkBehaviour& sink) { return sink.EmptySamples >= 1; }},
    {"WaitingForAFreeSample", DeviceKind::CounterSignal, SinkMode::Hold,
     [](const CHalcyraStream&, const SinkBehaviour& sink) { return sink.Held >= AllocatorBuffers; }},
    {"InsideTheSinksReceive", DeviceKind::CounterSignal, SinkMode::BlockUntilStopped,
     [](const CHalcyraStream&, const SinkBehaviour& sink) { return sink.Blocked.load(); }},
    {"IdleAfterARefusedSample", DeviceKind::CounterSignal, SinkMode::Refuse,
     [](const CHalcyraStream&, const SinkBehaviour& sink) { return sink.Refused.load(); }},
    {"NoWorkerWithoutADevice", DeviceKind::None, SinkMode::Count,
     [](const CHalcyraStream&, const SinkBehaviour&) { return true; }},
};

void PrintTo(const CycleCase& state, std::ostream* out) { *out << state.name; }

// Cycles of one state in a rig of their own, which is released at the end.
void RunCycles(const CycleCase& state, int cycles, IGraphBuilder* graph, ScriptedDevice& device, SinkBehaviour& sink) {
    CaptureRig rig;
    std::string step;
    const DWORD openValue = state.Device == DeviceKind::CounterSignal ? VN_SOURCE_TEST_SIGNAL : 0;
    ASSERT_EQ(rig.Build({FilterOrigin::Linked, TestSignalSettings(), &sink, graph, openValue}, &step), S_OK) << step;
    CHalcyraStream& pin = *rig.LinkedPin();
    if (state.Device == DeviceKind::NothingUntilCancelled || state.Device == DeviceKind::NothingAfterWait) {
        device.AddRef();
        ASSERT_TRUE(pin.Device.attach(RecordingDeviceHolder(&device)));
    }
    for (int cycle = 0; cycle < cycles; ++cycle) {
        sink.Start(state.Sink, rig.SinkFilter());
        ASSERT_TRUE(SUCCEEDED(rig.Control()->Pause())) << "cycle " << cycle;
        // Every other cycle runs before it stops.
        if (cycle % 2 == 1) {
            ASSERT_TRUE(SUCCEEDED(rig.Control()->Run())) << "cycle " << cycle;
        }
        ASSERT_TRUE(WaitUntil([&] { return state.Reached(pin, sink); }, kHangGuardMs)) << "cycle " << cycle;
        ASSERT_TRUE(StopsOnRequest(rig, device)) << "cycle " << cycle;
        sink.ReleaseHeld();
    }
}

class Cycles : public testing::TestWithParam<CycleCase> {};

TEST_P(Cycles, PauseAndStopWithTheWorkerInOneState) {
    const CycleCase& state = GetParam();
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void()),
              S_OK);
    ScriptedDevice device;
    device.waitUntilCancelled = state.Device == DeviceKind::NothingUntilCancelled;
    SinkBehaviour sink;
    // Two cycles first: the graph's clock thread and what the runtime makes at its
    // first use exist before the counts begin.
    RunCycles(state, 2, graph.get(), device, sink);
    const LONG objectsBefore = ActiveObjectCount;
    const ProcessSnapshot before = TakeProcessSnapshot();
    const HandleInventory handlesBefore = TakeHandleInventory();
    RunCycles(state, CyclesPerState, graph.get(), device, sink);
    EXPECT_EQ(device.refCount, 1);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    const ProcessSnapshot after = WaitForCountsOf(before);
    EXPECT_LE(after.Handles, before.Handles + RuntimeHandleSlack)
        << "new: " << NewHandles(handlesBefore, TakeHandleInventory());
    EXPECT_EQ(after.Threads, before.Threads);
}

INSTANTIATE_TEST_SUITE_P(Reliability, Cycles, testing::ValuesIn(CycleCases), CaseName());

}  // namespace
