/*
 * Polling and graph runs that end in a result even when the filter hangs. WaitUntil is the base:
 * WaitForCountsOf repeats process snapshots through it. RunCounterSignal and StopsOnRequest drive
 * a rig and bound their waits with the same hang guard.
 */
#include "ReliabilityWaits.h"

#include "CaptureFixture.h"
#include "CounterStreamCheck.h"

bool WaitUntil(const std::function<bool()>& condition, DWORD guardMs) {
    const ULONGLONG deadline = GetTickCount64() + guardMs;
    for (;;) {
        // Tested before the deadline, so a guard of 0 still checks once.
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(10);
    }
}

void RunCounterSignal(const TestSignalSettings& signal, ULONGLONG bytes, IGraphBuilder* graph) {
    // Declared before the rig, so it is destroyed after the rig that delivers to it.
    CounterStreamCheck check(signal.FrameBytes(), signal.ByteRate(), bytes);
    CaptureRig rig;
    std::string step;
    ASSERT_EQ(rig.Build({FilterOrigin::Linked, signal, &check, graph}, &step), S_OK) << step;
    ASSERT_EQ(rig.Control()->Run(), S_OK);
    ASSERT_TRUE(check.WaitForTarget(kHangGuardMs));
    ASSERT_EQ(rig.Control()->Stop(), S_OK);
    EXPECT_EQ(check.Faults(), 0u) << check.FirstFault();
}

ProcessSnapshot WaitForCountsOf(const ProcessSnapshot& before) {
    ProcessSnapshot snapshot = TakeProcessSnapshot();
    WaitUntil(
        [&] {
            // Kept outside the lambda so that the last counts are returned even when the guard
            // runs out.
            snapshot = TakeProcessSnapshot();
            return snapshot.Handles <= before.Handles && snapshot.Threads <= before.Threads;
        },
        kHangGuardMs);
    return snapshot;
}

testing::AssertionResult StopsOnRequest(CaptureRig& rig, ScriptedDevice& device) {
    HRESULT result = E_PENDING;
    bool stopped = false;
    {
        BackgroundCall stop([&] { result = rig.Control()->Stop(); });
        stopped = stop.ReturnedWithin(kHangGuardMs);
        if (!stopped) {
            // Runs while stop is still in scope, so the hanging call can return before its object
            // is destroyed.
            device.WaitForData(0, 0);
            device.Resume();
            rig.SinkFilter()->Stop();
        }
    }
    if (!stopped) return testing::AssertionFailure() << "Stop did not return";
    if (FAILED(result)) return testing::AssertionFailure() << "Stop returned 0x" << std::hex << result;
    return testing::AssertionSuccess();
}
