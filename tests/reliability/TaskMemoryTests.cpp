// Every task-allocated block that the module hands out or takes is freed after a full
// create, connect, stream, disconnect and release, as the runtime's malloc spy sees it.
// The spy is process-wide, so this program runs nothing else.
#include "CaptureRig.h"
#include "ComPtr.h"
#include "DeliveryCounter.h"
#include "HalcyraControl.h"
#include "ObjectCore.h"
#include "ReliabilityWaits.h"
#include "TaskMemorySpy.h"

#include <gtest/gtest.h>

namespace {

constexpr ULONGLONG StreamedSamples = 2000;

// The blocks that a call hands out, counted while the host holds them; the host's
// release of them must free every one.
template <class HandOut, class Free>
size_t BlocksHandedOut(TaskMemorySpy& spy, HandOut handOut, Free free) {
    const size_t live = spy.LiveBlocks();
    handOut();
    const size_t given = spy.LiveBlocks() - live;
    free();
    EXPECT_EQ(spy.LiveBlocks(), live) << "the host freed what it was given";
    return given;
}

TEST(TaskMemory, EveryBlockOfAFullLifeIsFreed) {
    const LONG objectsBefore = ActiveObjectCount;
    TaskMemorySpy spy;
    ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.put_void()),
                  S_OK);
        DeliveryCounter counter;
        CaptureRig rig;
        std::string step;
        ASSERT_EQ(rig.Build({FilterOrigin::Linked, TestSignalSettings(), &counter, graph.get()}, &step), S_OK)
            << step;
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(rig.Filter()->EnumPins(pins.put()), S_OK);
        ComPtr<IPin> pin;
        ASSERT_EQ(pins->Next(1, pin.put(), nullptr), S_OK);

        LPWSTR id = nullptr;
        EXPECT_EQ(BlocksHandedOut(
                      spy, [&] { EXPECT_EQ(pin->QueryId(&id), S_OK); }, [&] { CoTaskMemFree(id); }),
                  1u);
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(pin->EnumMediaTypes(types.put()), S_OK);
        AM_MEDIA_TYPE* offered = nullptr;
        EXPECT_EQ(BlocksHandedOut(
                      spy, [&] { EXPECT_EQ(types->Next(1, &offered, nullptr), S_OK); },
                      [&] { DestroyMediaType(offered); }),
                  2u);
        AM_MEDIA_TYPE connected = {};
        EXPECT_EQ(BlocksHandedOut(
                      spy, [&] { EXPECT_EQ(pin->ConnectionMediaType(&connected), S_OK); },
                      [&] { ClearMediaType(&connected); }),
                  1u);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(rig.Filter()->QueryInterface(IID_IAMStreamConfig, config.put_void()), S_OK);
        AM_MEDIA_TYPE* current = nullptr;
        EXPECT_EQ(BlocksHandedOut(
                      spy, [&] { EXPECT_EQ(config->GetFormat(&current), S_OK); },
                      [&] { DestroyMediaType(current); }),
                  2u);
        types.reset();
        config.reset();

        const size_t beforeStream = spy.Allocations();
        ASSERT_EQ(rig.Control()->Run(), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return counter.Read().Samples >= StreamedSamples; }, kHangGuardMs));
        ASSERT_EQ(rig.Control()->Stop(), S_OK);
        EXPECT_LT(spy.Allocations() - beforeStream, StreamedSamples / 10) << "no task block is allocated per sample";

        ASSERT_EQ(graph->Disconnect(pin.get()), S_OK);
        ASSERT_EQ(graph->Disconnect(&rig.Sink()), S_OK);
    }
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
    EXPECT_GT(spy.Allocations(), 6u);
    EXPECT_EQ(spy.LiveBlocks(), 0u) << spy.DescribeLiveBlocks();
    // The runtime refuses to let a spy go while blocks it saw are still allocated.
    EXPECT_EQ(CoRevokeMallocSpy(), S_OK);
}

}  // namespace
