#include "ReliabilityWaits.h"

#include "CaptureRig.h"
#include "CounterStreamCheck.h"

#include <gtest/gtest.h>

bool WaitUntil(const std::function<bool()>& condition, DWORD guardMs) {
    const ULONGLONG deadline = GetTickCount64() + guardMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(10);
    }
}

void RunCounterSignal(const TestSignalSettings& signal, ULONGLONG bytes, IGraphBuilder* graph) {
    CounterStreamCheck check(signal.FrameBytes(), signal.ByteRate(), bytes);
    CaptureRig rig;
    std::string step;
    ASSERT_EQ(rig.Build({FilterOrigin::Linked, signal, &check, graph}, &step), S_OK) << step;
    ASSERT_EQ(rig.Control()->Run(), S_OK);
    ASSERT_TRUE(check.WaitForTarget(HangGuardMs));
    ASSERT_EQ(rig.Control()->Stop(), S_OK);
    EXPECT_EQ(check.Faults(), 0u) << check.FirstFault();
}

ProcessSnapshot WaitForHandlesAtMost(int handles) {
    ProcessSnapshot snapshot = TakeProcessSnapshot();
    WaitUntil(
        [&] {
            snapshot = TakeProcessSnapshot();
            return snapshot.Handles <= handles;
        },
        HangGuardMs);
    return snapshot;
}
