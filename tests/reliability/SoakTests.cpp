// An hour of audio through the filter, as fast as the filter delivers it.
#include "CaptureRig.h"
#include "ComPtr.h"
#include "CounterStreamCheck.h"
#include "HandleInventory.h"
#include "ProcessCounts.h"
#include "ReliabilityWaits.h"

#include <gtest/gtest.h>

namespace {

constexpr ULONGLONG AudioSeconds = 3600;
// Where the streaming part of the counts is taken first: by then every buffer the
// stream needs exists, so anything that grows afterwards grows with the samples.
constexpr ULONGLONG EarlyAudioSeconds = 600;
// Heap pages that the runtime keeps after a stream, whatever its length.
constexpr ULONGLONG PrivateBytesSlack = 256 * 1024;
// Less than one byte per sample of the 50 minutes after the early counts.
constexpr ULONGLONG StreamingGrowthSlack = 32 * 1024;

TEST(Soak, AnHourOfTheCounterSignalArrivesWholeAndInOrderAndLeavesNothingBehind) {
    const TestSignalSettings signal;
    // One graph for the whole test: the runtime's graph keeps an event handle of its
    // own for every graph it made, which is not the filter's to count.
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void()),
              S_OK);
    // A short run first: the runtime creates once what later runs reuse.
    RunCounterSignal(signal, signal.ByteRate(), graph.get());
    const LONG objectsBefore = ActiveObjectCount;
    const ProcessSnapshot before = TakeProcessSnapshot();
    const HandleInventory handlesBefore = TakeHandleInventory();
    ProcessSnapshot early;
    ProcessSnapshot late;
    {
        CounterStreamCheck check(signal.FrameBytes(), signal.ByteRate(), signal.ByteRate() * AudioSeconds);
        CaptureRig rig;
        std::string step;
        ASSERT_EQ(rig.Build({FilterOrigin::Linked, signal, &check, graph.get()}, &step), S_OK) << step;
        ASSERT_EQ(rig.Control()->Run(), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return check.Bytes() >= signal.ByteRate() * EarlyAudioSeconds; }, LongRunGuardMs));
        early = TakeProcessSnapshot();
        ASSERT_TRUE(check.WaitForTarget(LongRunGuardMs));
        late = TakeProcessSnapshot();
        ASSERT_EQ(rig.Control()->Stop(), S_OK);
        EXPECT_EQ(check.Faults(), 0u) << check.FirstFault();
        EXPECT_GE(check.Bytes(), signal.ByteRate() * AudioSeconds);
    }
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
    EXPECT_LE(late.Handles, early.Handles + RuntimeHandleSlack);
    EXPECT_LE(late.PrivateBytes, early.PrivateBytes + StreamingGrowthSlack);
    const ProcessSnapshot after = WaitForCountsOf(before);
    EXPECT_LE(after.Handles, before.Handles + RuntimeHandleSlack)
        << "new: " << NewHandles(handlesBefore, TakeHandleInventory());
    EXPECT_LE(after.PrivateBytes, before.PrivateBytes + PrivateBytesSlack);
}

}  // namespace
