// The capture-device pin's allocator in the platform's graph: the pin delivers whole
// samples of its own allocator to the rig's counting sink and to the platform's audio
// renderer, and to a sink that takes only its own allocator it delivers through that.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"
#include "CaptureRig.h"
#include "Event.h"
#include "SampleAllocator.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr int kWanted = 20;

bool IsOurs(IMemAllocator* allocator) { return dynamic_cast<CSampleAllocator*>(allocator) != nullptr; }

// Counts the samples that reach the rig's sink, and of the first ones, those that are
// not whole or not of our allocator.
class OwnSampleCounter : public SampleObserver {
public:
    HRESULT OnSample(IMediaSample* sample) override {
        const int seen = ++count_;
        if (seen <= kWanted) {
            if (dynamic_cast<CAllocatedSample*>(sample) == nullptr) ++foreign;
            if (sample->GetActualDataLength() != sample->GetSize()) ++partial;
            if (seen == kWanted) SetEvent(arrived_.get());
        }
        return S_OK;
    }
    bool WaitForAll() { return WaitForSingleObject(arrived_.get(), kHangGuardMs) == WAIT_OBJECT_0; }

    std::atomic<int> foreign{0};
    std::atomic<int> partial{0};

private:
    std::atomic<int> count_{0};
    UniqueHandle arrived_{NewEvent(EventReset::Manual)};
};

TEST(CaptureDeviceAllocator, TheCountingSinkGetsWholeSamplesOfThePinsOwnAllocator) {
    OwnSampleCounter counter;
    RigSetup setup{FilterOrigin::Linked, TestSignalSettings{}, &counter};
    setup.CaptureDeviceClass = true;
    setup.SuggestedBufferMs = 10;
    CaptureRig rig;
    std::string step;
    ASSERT_EQ(rig.Build(setup, &step), S_OK) << step;
    auto* pin = static_cast<CCaptureDeviceStream*>(rig.LinkedPin());
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(IsOurs(pin->Allocator.get()));
    ComPtr<IMemAllocator> sinksOwn;
    ASSERT_EQ(rig.Sink().GetAllocator(sinksOwn.put()), S_OK);
    EXPECT_NE(sinksOwn.get(), pin->Allocator.get());
    EXPECT_EQ(rig.Properties().cbBuffer, 1920);

    ASSERT_EQ(rig.Control()->Run(), S_OK);
    ASSERT_TRUE(counter.WaitForAll());
    ASSERT_EQ(rig.Control()->Stop(), S_OK);
    EXPECT_EQ(counter.foreign, 0);
    EXPECT_EQ(counter.partial, 0);
}

// The capture-device filter in the platform's graph, beside the grabber that the
// other tests connect it to; here it connects to other sinks.
class CaptureDeviceInGraph : public CaptureDeviceGraphTest {
protected:
    void TearDown() override {
        if (graph) Stop();
        if (pin != nullptr && pin->IsConnected()) pin->Disconnect();
        sink.Disconnect();
        sink.connector.reset();
        sink.notifiedAllocator.reset();
        sink.ownAllocator.reset();
        if (soundRenderer) graph->RemoveFilter(soundRenderer.get());
        soundRenderer.reset();
        CaptureDeviceGraphTest::TearDown();
    }

    LONG AgreedBuffer() {
        ComPtr<IAMBufferNegotiation> negotiation;
        EXPECT_EQ(Pin()->QueryInterface(IID_IAMBufferNegotiation, negotiation.put_void()), S_OK);
        ALLOCATOR_PROPERTIES agreed = {};
        EXPECT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
        return agreed.cbBuffer;
    }

    ComPtr<IBaseFilter> soundRenderer;
    TestSinkPin sink;
};

TEST_F(CaptureDeviceInGraph, ThePlatformsAudioRendererPlaysFromThePinsOwnAllocator) {
    // The renderer plays in real time.
    SetEnvironmentVariableW(VN_ENV_PACING, VN_PACING_REALTIME);
    if (FAILED(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                soundRenderer.put_void()))) {
        GTEST_SKIP() << "the platform's DirectSound renderer cannot be created here";
    }
    ASSERT_EQ(graph->AddFilter(soundRenderer.get(), L"sound renderer"), S_OK);
    ComPtr<IPin> input = PinOf(soundRenderer.get(), PINDIR_INPUT);
    ASSERT_TRUE(input);
    // Once connected, the renderer names the allocator that it was given.
    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input.query(IID_IMemInputPin, &memInput), S_OK);
    ComPtr<IMemAllocator> renderersOwn;
    memInput->GetAllocator(renderersOwn.put());
    const HRESULT connected = graph->ConnectDirect(Pin(), input.get(), nullptr);
    if (FAILED(connected)) {
        GTEST_SKIP() << "the DirectSound renderer does not connect here (0x" << std::hex << connected
                     << "); it needs a sound device";
    }
    EXPECT_TRUE(IsOurs(pin->Allocator.get()));
    EXPECT_NE(renderersOwn.get(), pin->Allocator.get());

    // S_FALSE: the renderer runs once it has its first sample.
    ASSERT_TRUE(SUCCEEDED(Run()));
    // The meter shows what the pin delivered, and the renderer took.
    const DWORD start = GetTickCount();
    ULONG channels = 0;
    while (channels == 0 && GetTickCount() - start < kHangGuardMs) {
        Sleep(20);
        float peaks[PcmLayout::MaxChannels];
        pin->Meter.Take(PcmLayout::MaxChannels, peaks, &channels);
    }
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(Stop(), S_OK);
}

struct SinkCase {
    const char* name;
    // The sink offers a platform allocator of its own and refuses every other one.
    bool onlyItsOwn;
};

class SinkChoosesTheAllocator : public CaptureDeviceInGraph, public testing::WithParamInterface<SinkCase> {};

TEST_P(SinkChoosesTheAllocator, ThePinDeliversWholeSamplesThroughTheAllocatorTheSinkTook) {
    if (GetParam().onlyItsOwn) {
        ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   sink.ownAllocator.put_void()),
                  S_OK);
        sink.getAllocatorResult = S_OK;
        sink.notifyOtherAllocatorResult = VFW_E_NO_ALLOCATOR;
    }
    ASSERT_EQ(Pin()->Connect(&sink, nullptr), S_OK);
    ASSERT_TRUE(sink.notifiedAllocator);
    EXPECT_EQ(sink.notifiedAllocator.get(), pin->Allocator.get());
    if (GetParam().onlyItsOwn) {
        EXPECT_EQ(sink.notifiedAllocator.get(), sink.ownAllocator.get());
    } else {
        EXPECT_TRUE(IsOurs(sink.notifiedAllocator.get()));
    }
    const LONG agreed = AgreedBuffer();
    EXPECT_GT(agreed, 0);

    ASSERT_EQ(Run(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(kWanted, kHangGuardMs));
    ASSERT_EQ(Stop(), S_OK);
    ASSERT_GE(sink.received.size(), static_cast<size_t>(kWanted));
    for (int i = 0; i < kWanted; ++i) EXPECT_EQ(sink.received[i].bytes.size(), static_cast<size_t>(agreed));
    EXPECT_TRUE(IsCounterRun(Concatenate(sink.received), 0, pin->Format.FrameBytes()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SinkChoosesTheAllocator,
                         testing::Values(SinkCase{"AnyAllocator", false}, SinkCase{"OnlyItsOwn", true}), CaseName());

}  // namespace
