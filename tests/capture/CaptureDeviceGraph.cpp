/*
 * Puts the capture-device filter with its counter signal into a graph for each test, waits for
 * graph events by emptying the queue, and turns the grabbed bytes into a length of time. SetUp
 * notes the object count before making the filter, and TearDown compares it after the last
 * release.
 */
#include "CaptureDeviceGraph.h"

#include "CaptureFixture.h"

void CaptureDeviceGraphTest::SetUp() {
    UseCounterSignal();
    objectsBefore = ActiveObjectCount;
    ASSERT_NO_FATAL_FAILURE(MakeCaptureDevice(&filter, &pin));
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_NO_FATAL_FAILURE(BuildGraph(Filter()));
    ASSERT_NE(Control(), nullptr);
    ASSERT_EQ(graph.query(IID_IMediaEventEx, &events), S_OK);
}

void CaptureDeviceGraphTest::TearDown() {
    if (filter == nullptr) return;
    // This interface holds a reference on the graph, which has to go before ReleaseGraph.
    events.reset();
    ReleaseGraph(Filter());
    EXPECT_EQ(Filter()->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
}

bool CaptureDeviceGraphTest::WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1, LONG_PTR* param2) {
    // The queue's handle is waited on: this runtime's GetEvent does not wait itself.
    OAEVENT handle = 0;
    if (FAILED(events->GetEventHandle(&handle))) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        long got = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        if (events->GetEvent(&got, &first, &second, 0) == S_OK) {
            events->FreeEventParams(got, first, second);
            if (got != code) continue;
            if (param1 != nullptr) *param1 = first;
            if (param2 != nullptr) *param2 = second;
            return true;
        }
        // Unsigned subtraction gives the right span even when the tick count wraps round.
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        WaitForSingleObject(reinterpret_cast<HANDLE>(handle), timeoutMs - spent);
    }
}

REFERENCE_TIME CaptureDeviceGraphTest::DeliveredDuration() const {
    UINT64 bytes = 0;
    for (const auto& sample : grabbed.samples) bytes += sample.bytes.size();
    const UINT64 byteRate = pin->Format.ByteRate();
    // For example, 19200 bytes at 192000 bytes a second give 1000000 units, 100 ms.
    return byteRate == 0 ? 0 : static_cast<REFERENCE_TIME>(bytes * 10000000 / byteRate);
}
