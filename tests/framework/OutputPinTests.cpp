/*
 * Connects an output pin of a test source filter to a scripted sink pin and checks how the pin
 * gets its peer's sample input and an allocator, how it gives them up, and what its streaming
 * calls return. Each test sets the answers of the sink or the pin before Connect, because the
 * allocator is settled during that call. Samples can be taken only between Active and Deactivate
 * on a connected pin. The fixture ends by disconnecting, dropping what the sink holds and
 * expecting the count of live objects to be back where it began.
 */
#include "CaseName.h"
#include "FakeAllocator.h"
#include "ObjectCore.h"
#include "TestSinkPin.h"
#include "TestSourceFilter.h"

#include <gtest/gtest.h>

namespace {

class OutputPinTest : public testing::Test {
protected:
    void SetUp() override {
        objectsBefore = ActiveObjectCount;
        filter = TestSourceFilter::Create(1);
        pin = filter->Pin(0);
        MakeTestPcmType(&type);
    }
    // The sink is a fixture member and outlives TearDown, so the references it holds must be
    // dropped here, before the filter's last Release is expected to return 0 and the object count
    // is compared.
    void TearDown() override {
        if (pin->IsConnected()) {
            EXPECT_EQ(pin->Disconnect(), S_OK);
        }
        sink.connector.reset();
        sink.notifiedAllocator.reset();
        sink.ownAllocator.reset();
        EXPECT_EQ(filter->Filter()->Release(), 0u);
        EXPECT_EQ(ActiveObjectCount, objectsBefore);
    }

    LONG objectsBefore = 0;
    TestSourceFilter* filter = nullptr;
    TestStreamPin* pin = nullptr;
    TestSinkPin sink;
    CMediaTypeRecord type;
};

TEST_F(OutputPinTest, PeerWithoutSampleInputIsRefused) {
    sink.offersMemInput = false;
    EXPECT_EQ(pin->Connect(&sink, &type), E_NOINTERFACE);
    EXPECT_FALSE(pin->IsConnected());
    EXPECT_FALSE(pin->PeerInput);
    // Without a proposed type, the own type is tried and the query's error is the result.
    EXPECT_EQ(pin->Connect(&sink, nullptr), E_NOINTERFACE);
    // Two failed attempts must have given back every reference they took on the peer.
    EXPECT_EQ(sink.refCount, 1);
}

// Scripts one negotiation: what the sink returns when asked for its allocator, whether the pin
// refuses that allocator while settling buffers, what the sink says when told to use its own, and
// whose allocator should win.
struct AllocatorCase {
    const char* name;
    HRESULT getAllocator;
    bool refuseOwnInDecide;
    HRESULT notifyOwn;
    bool expectOwn;
};

class AllocatorChoiceTest : public OutputPinTest, public testing::WithParamInterface<AllocatorCase> {};

TEST_P(AllocatorChoiceTest, PeersAllocatorFirstThenThePlatforms) {
    const AllocatorCase& c = GetParam();
    sink.getAllocatorResult = c.getAllocator;
    sink.notifyOwnAllocatorResult = c.notifyOwn;
    // The allocator is created before Connect so that its address can be handed to the pin as the
    // one to refuse.
    if (c.refuseOwnInDecide) {
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                         sink.ownAllocator.put_void());
        pin->refusedAllocator = sink.ownAllocator.get();
    }
    ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
    ASSERT_TRUE(pin->Allocator);
    EXPECT_EQ(pin->Allocator.get() == sink.ownAllocator.get(), c.expectOwn);
    // The sink must have been told of the final choice last. In PeerRefusesItsOwn it turns down
    // its own allocator with E_FAIL and is then notified of another one.
    EXPECT_EQ(sink.notifiedAllocator.get(), pin->Allocator.get());
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(pin->Allocator->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cbBuffer, pin->bufferBytes);
    EXPECT_EQ(granted.cBuffers, pin->bufferCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocatorChoiceTest, testing::Values(
    AllocatorCase{"PeerAllocatorAccepted", S_OK, false, S_OK, true},
    AllocatorCase{"PeerHasNone", VFW_E_NO_ALLOCATOR, false, S_OK, false},
    AllocatorCase{"PeerAllocatorRefusedByBufferSize", S_OK, true, S_OK, false},
    AllocatorCase{"PeerRefusesItsOwn", S_OK, false, E_FAIL, false}),
    CaseName());

TEST_F(OutputPinTest, AlignmentOfZeroOrNoneBecomesOne) {
    sink.fillsRequirements = true;
    // The order is buffer count 3, size 100, alignment 0, prefix 8. Only the alignment is
    // corrected, to 1; the prefix goes through as asked.
    sink.requirements = {3, 100, 0, 8};
    ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
    EXPECT_EQ(pin->lastRequest.cbAlign, 1);
    EXPECT_EQ(pin->lastRequest.cbPrefix, 8);
    ASSERT_EQ(pin->Disconnect(), S_OK);

    sink.fillsRequirements = false;
    ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
    EXPECT_EQ(pin->lastRequest.cbAlign, 1);
    // The count of 3 from the first connection must not carry over, so each request has to start
    // from zeroes.
    EXPECT_EQ(pin->lastRequest.cBuffers, 0);
}

// The peer has already accepted by the time the allocator is chosen, so a failure there must undo
// the peer's side too. The disconnect count rises by one per failed attempt.
TEST_F(OutputPinTest, NoUsableAllocatorFailsTheConnectionAndDisconnectsThePeer) {
    sink.notifyOtherAllocatorResult = VFW_E_BADALIGN;
    EXPECT_EQ(pin->Connect(&sink, &type), VFW_E_BADALIGN);
    EXPECT_FALSE(pin->IsConnected());
    EXPECT_FALSE(pin->Allocator);
    EXPECT_FALSE(pin->PeerInput);
    EXPECT_EQ(sink.disconnectCount, 1);

    sink.notifyOtherAllocatorResult = S_OK;
    pin->createAllocatorResult = REGDB_E_CLASSNOTREG;
    EXPECT_EQ(pin->Connect(&sink, &type), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(pin->IsConnected());
    EXPECT_EQ(sink.disconnectCount, 2);
}

TEST_F(OutputPinTest, UnconnectedOperationsReportWhatIsMissing) {
    IMediaSample* sample = nullptr;
    // The qualified name calls the base version directly and passes over any override in the test
    // pin.
    EXPECT_EQ(pin->COutputPinCore::Active(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(pin->COutputPinCore::Deactivate(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(pin->TakeEmptySample(&sample, nullptr, nullptr, 0), E_NOINTERFACE);
    EXPECT_EQ(pin->SendSample(nullptr), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin->SendEndOfStream(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin->SendBeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin->SendEndFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin->SendNewSegment(0, 10, 1.0), VFW_E_NOT_CONNECTED);
}

TEST_F(OutputPinTest, RefusesStreamNoticesConnectedOrNot) {
    // The first round runs unconnected and connects at its end, so the second repeats the same
    // calls on a connected pin.
    for (int connected = 0; connected < 2; ++connected) {
        EXPECT_EQ(pin->EndOfStream(), E_UNEXPECTED);
        EXPECT_EQ(pin->BeginFlush(), E_UNEXPECTED);
        EXPECT_EQ(pin->EndFlush(), E_UNEXPECTED);
        if (!connected) {
            ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
        }
    }
}

TEST_F(OutputPinTest, ForwardsNoticesAndSamplesToThePeer) {
    ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
    EXPECT_EQ(pin->SendEndOfStream(), S_OK);
    EXPECT_EQ(sink.endOfStreamCount, 1);
    EXPECT_EQ(pin->SendBeginFlush(), S_OK);
    EXPECT_EQ(pin->SendEndFlush(), S_OK);
    EXPECT_EQ(pin->SendNewSegment(0, 10, 1.0), S_OK);

    // Active commits the allocator, without which no sample can be taken. After Deactivate the pin
    // is still connected but TakeEmptySample fails again.
    ASSERT_EQ(pin->COutputPinCore::Active(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(pin->TakeEmptySample(&sample, nullptr, nullptr, 0), S_OK);
    sample->SetActualDataLength(16);
    EXPECT_EQ(pin->SendSample(sample), S_OK);
    sample->Release();
    EXPECT_EQ(sink.receiveCount, 1);
    ASSERT_EQ(pin->COutputPinCore::Deactivate(), S_OK);
    EXPECT_EQ(pin->TakeEmptySample(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

// Disconnect decommits before it lets go of anything, so an error leaves peer, input and allocator
// in place and the call can be repeated. The allocator lives on the stack, which is why the sink's
// references are dropped before the end and the count must be back at 1.
TEST_F(OutputPinTest, FailedDecommitKeepsTheConnection) {
    FakeAllocator allocator;
    allocator.decommitResult = E_ACCESSDENIED;
    sink.ownAllocator = ComPtr<IMemAllocator>(&allocator);
    sink.getAllocatorResult = S_OK;
    ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
    ASSERT_EQ(pin->Allocator.get(), &allocator);
    EXPECT_EQ(pin->Disconnect(), E_ACCESSDENIED);
    EXPECT_TRUE(pin->IsConnected());
    EXPECT_TRUE(pin->Allocator);
    EXPECT_TRUE(pin->PeerInput);
    allocator.decommitResult = S_OK;
    EXPECT_EQ(pin->Disconnect(), S_OK);
    EXPECT_FALSE(pin->Allocator);
    sink.notifiedAllocator.reset();
    sink.ownAllocator.reset();
    EXPECT_EQ(allocator.References(), 1u);
}

}  // namespace
