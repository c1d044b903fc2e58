#include "CaseName.h"
#include "ObjectCore.h"
#include "ProcessCounts.h"
#include "TestSinkPin.h"
#include "TestSourceFilter.h"
#include "Timing.h"

#include <gtest/gtest.h>

namespace {

// A test source filter with one pin, released at the end with the object count checked.
class StreamPinTest : public testing::Test {
protected:
    void SetUp() override {
        objectsBefore = ActiveObjectCount;
        filter = TestSourceFilter::Create(1);
        pin = filter->Pin(0);
    }
    void TearDown() override {
        // Stop comes first so that no delivery runs while the pins are disconnected. The samples
        // and the connector held by the sink go next, because the filter's last Release must
        // return 0. The pin goes with the filter and must not be used after that.
        filter->Filter()->Stop();
        if (pin->IsConnected()) {
            pin->Disconnect();
            sink.Disconnect();
        }
        sink.ReleaseHeld();
        sink.connector.reset();
        EXPECT_EQ(filter->Filter()->Release(), 0u);
        EXPECT_EQ(ActiveObjectCount, objectsBefore);
    }
    void Connect() {
        CMediaTypeRecord type;
        MakeTestPcmType(&type);
        ASSERT_EQ(pin->Connect(&sink, &type), S_OK);
    }
    // Starts the worker without the filter's state machine, to reach its states directly.
    void StartWorker() {
        ASSERT_TRUE(pin->StartThread());
        ASSERT_EQ(pin->SendRequest(RequestStartup), S_OK);
    }

    LONG objectsBefore = 0;
    TestSourceFilter* filter = nullptr;
    TestStreamPin* pin = nullptr;
    TestSinkPin sink;
};

TEST_F(StreamPinTest, WorkerWaitingForStartupRefusesEveryOtherRequest) {
    ASSERT_TRUE(pin->StartThread());
    // DWORD{...} gives the braced list a single element type, which a range-for over it needs. The
    // refused requests, exit among them, leave the worker waiting, and startCount stays 0.
    for (DWORD code : {DWORD{RequestPause}, DWORD{RequestRun}, DWORD{RequestStop}, DWORD{RequestExit}, DWORD{7}}) {
        EXPECT_EQ(pin->SendRequest(code), E_UNEXPECTED) << code;
    }
    EXPECT_EQ(pin->startCount, 0);
    EXPECT_EQ(pin->SendRequest(RequestStartup), S_OK);
    EXPECT_EQ(pin->startCount, 1);
    EXPECT_EQ(pin->SendRequest(RequestExit), S_OK);
    pin->CloseThread();
    EXPECT_EQ(pin->endCount, 1);
}

struct RequestCase {
    const char* name;
    bool delivering;
    DWORD code;
    HRESULT answer;
    bool deliveringAfter;
};

class WorkerRequestTest : public StreamPinTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(WorkerRequestTest, AnswersByState) {
    const RequestCase& c = GetParam();
    StartWorker();
    // Unconnected, the delivery loop finds no sample and keeps looking for requests.
    if (c.delivering) {
        ASSERT_EQ(pin->SendRequest(RequestPause), S_OK);
    }
    EXPECT_EQ(pin->SendRequest(c.code), c.answer);
    // An idle worker ends on exit, so nobody would be left to answer the stop below. A delivering
    // one refuses exit and goes on through the remaining steps.
    if (c.code == RequestExit && !c.delivering) {
        pin->CloseThread();
        return;
    }
    // For IdlePause this is 0 and the stop makes it 1. For DeliveringStop the request under test
    // has already ended the loop, so the second stop adds nothing.
    const int loopsEnded = pin->loopCount;
    EXPECT_EQ(pin->SendRequest(RequestStop), S_OK);
    // A stop ends delivery only if there was delivery to end.
    EXPECT_EQ(pin->loopCount - loopsEnded, c.deliveringAfter ? 1 : 0);
    EXPECT_EQ(pin->SendRequest(RequestExit), S_OK);
    pin->CloseThread();
    // Stays 1 for a pause or run sent during delivery: such a request is answered without starting
    // delivery anew.
    EXPECT_EQ(pin->playCount, c.delivering || c.deliveringAfter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerRequestTest, testing::Values(
    RequestCase{"IdleStartup", false, RequestStartup, E_NOTIMPL, false},
    RequestCase{"IdlePause", false, RequestPause, S_OK, true},
    RequestCase{"IdleRun", false, RequestRun, S_OK, true},
    RequestCase{"IdleStop", false, RequestStop, S_OK, false},
    RequestCase{"IdleExit", false, RequestExit, S_OK, false},
    RequestCase{"IdleUnknown", false, 9, E_NOTIMPL, false},
    RequestCase{"DeliveringStartup", true, RequestStartup, E_UNEXPECTED, true},
    RequestCase{"DeliveringPause", true, RequestPause, S_OK, true},
    RequestCase{"DeliveringRun", true, RequestRun, S_OK, true},
    RequestCase{"DeliveringStop", true, RequestStop, S_OK, false},
    RequestCase{"DeliveringExit", true, RequestExit, E_UNEXPECTED, true},
    RequestCase{"DeliveringUnknown", true, 9, E_UNEXPECTED, true}),
    CaseName());

TEST_F(StreamPinTest, FailedStartupEndsTheThreadAndBlocksTheNextActive) {
    Connect();
    pin->startResult = E_ACCESSDENIED;
    EXPECT_EQ(filter->Filter()->Pause(), E_ACCESSDENIED);
    ASSERT_EQ(WaitForSingleObject(pin->Thread(), kHangGuardMs), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(pin->Thread(), &exitCode);
    EXPECT_EQ(exitCode, 1u);
    EXPECT_EQ(pin->endCount, 1);
    FILTER_STATE state;
    filter->Filter()->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    // The answer is E_FAIL and no longer startResult, although that is unchanged: the pin still
    // holds the ended thread, which blocks a new start.
    EXPECT_EQ(filter->Filter()->Pause(), E_FAIL);
}

TEST_F(StreamPinTest, ExitCodeFollowsOnWorkerEnd) {
    for (HRESULT endResult : {S_OK, E_FAIL}) {
        pin->endResult = endResult;
        StartWorker();
        ASSERT_EQ(pin->SendRequest(RequestExit), S_OK);
        ASSERT_EQ(WaitForSingleObject(pin->Thread(), kHangGuardMs), WAIT_OBJECT_0);
        DWORD exitCode = 99;
        GetExitCodeThread(pin->Thread(), &exitCode);
        EXPECT_EQ(exitCode, SUCCEEDED(endResult) ? 0u : 1u);
        // Closing forgets the ended thread; the next round could not start another while this one
        // is recorded.
        pin->CloseThread();
    }
}

TEST_F(StreamPinTest, StreamsConnectedSamplesInOrderUntilStopped) {
    Connect();
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(20, kHangGuardMs));
    ASSERT_EQ(filter->Filter()->Stop(), S_OK);
    EXPECT_EQ(pin->Thread(), nullptr);
    EXPECT_EQ(pin->loopResult, S_FALSE);
    // One byte sequence runs on across the samples and wraps from 255 to 0. A sample has 960
    // bytes, three full rounds of 256 plus 192, so the second must begin at 192 and a single
    // dropped sample shows.
    BYTE expected = 0;
    for (const auto& sample : sink.received) {
        ASSERT_EQ(sample.bytes.size(), 960u);
        for (BYTE b : sample.bytes) ASSERT_EQ(b, expected++);
    }
    EXPECT_EQ(sink.endOfStreamCount, 0);
}

struct EndingCase {
    const char* name;
    HRESULT fillResult;
    HRESULT receiveResult;
    HRESULT loopResult;
    int endOfStream;
    bool errorEvent;
};

class DeliveryEndingTest : public StreamPinTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(DeliveryEndingTest, EndsAsTheResultsSay) {
    const EndingCase& c = GetParam();
    // The filter joins a graph so that an abort raised by the pin lands in the graph's event
    // queue, where this test reads it.
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.put_void()), S_OK);
    ASSERT_EQ(graph->AddFilter(filter->Filter(), L"source"), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.query(IID_IMediaEvent, &events), S_OK);
    Connect();
    pin->fillResult = c.fillResult;
    sink.receiveResult = c.receiveResult;

    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    ASSERT_TRUE(pin->WaitForLoopEnds(1, kHangGuardMs));
    EXPECT_EQ(pin->loopResult, c.loopResult);
    EXPECT_EQ(pin->fillCount, 1);
    EXPECT_EQ(sink.endOfStreamCount, c.endOfStream);

    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    bool sawAbort = false;
    // Other events may come first, so the queue is read until the abort or a timeout. The wait is
    // 2000 ms where an abort is due and 200 ms where its absence is checked.
    while (events->GetEvent(&code, &param1, &param2, c.errorEvent ? 2000 : 200) == S_OK) {
        if (code == EC_ERRORABORT) {
            sawAbort = true;
            EXPECT_EQ(static_cast<HRESULT>(param1), c.fillResult);
        }
        events->FreeEventParams(code, param1, param2);
        if (sawAbort) break;
    }
    EXPECT_EQ(sawAbort, c.errorEvent);
    // The worker sits idle with its thread until the stop.
    EXPECT_NE(pin->Thread(), nullptr);
    EXPECT_EQ(filter->Filter()->Stop(), S_OK);
    EXPECT_EQ(graph->RemoveFilter(filter->Filter()), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Endings, DeliveryEndingTest, testing::Values(
    EndingCase{"EndOfStream", S_FALSE, S_OK, S_OK, 1, false},
    EndingCase{"FillFailure", E_FAIL, S_OK, E_FAIL, 1, true},
    EndingCase{"OddSuccessCode", 2, S_OK, 2, 1, true},
    EndingCase{"PeerWantsNoMore", S_OK, S_FALSE, S_OK, 0, false},
    EndingCase{"PeerFails", S_OK, E_UNEXPECTED, S_OK, 0, false}),
    CaseName());

TEST_F(StreamPinTest, PauseAfterAnEndedDeliveryStartsItAgain) {
    Connect();
    pin->fillResult = S_FALSE;
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    ASSERT_TRUE(pin->WaitForLoopEnds(1, kHangGuardMs));
    // The filter is already paused, so the request goes straight to the worker, which is idle
    // after its ended loop.
    EXPECT_EQ(pin->SendRequest(RequestPause), S_OK);
    ASSERT_TRUE(pin->WaitForLoopEnds(2, kHangGuardMs));
    EXPECT_EQ(pin->playCount, 2);
    EXPECT_EQ(sink.endOfStreamCount, 2);
}

TEST_F(StreamPinTest, StopReleasesAWorkerWaitingForAFreeSample) {
    sink.holdSamples = true;
    Connect();
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(pin->bufferCount, kHangGuardMs));
    // Every sample is held downstream: the worker now waits in the allocator.
    Sleep(50);
    // One more receive would mean that a sample was reused while the sink still held it.
    EXPECT_EQ(sink.receiveCount, pin->bufferCount);
    EXPECT_EQ(filter->Filter()->Stop(), S_OK);
    EXPECT_EQ(pin->Thread(), nullptr);
}

TEST_F(StreamPinTest, ActiveAndDeactivateOfAnUnconnectedPinStartNothing) {
    EXPECT_EQ(pin->Active(), S_OK);
    EXPECT_EQ(pin->Thread(), nullptr);
    EXPECT_EQ(pin->Deactivate(), S_OK);
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    EXPECT_EQ(pin->Thread(), nullptr);
}

TEST_F(StreamPinTest, ActiveWhileTheFilterIsActiveChangesNothing) {
    Connect();
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    HANDLE worker = pin->Thread();
    EXPECT_EQ(pin->Active(), S_FALSE);
    EXPECT_EQ(pin->Thread(), worker);
}

TEST_F(StreamPinTest, ProposesExactlyOneType) {
    CMediaTypeRecord type;
    EXPECT_EQ(pin->ProposeMediaType(-1, &type), E_INVALIDARG);
    EXPECT_EQ(pin->ProposeMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->ProposeMediaType(0, &type), S_OK);
    CMediaTypeRecord expected;
    MakeTestPcmType(&expected);
    EXPECT_TRUE(type == expected);
    EXPECT_EQ(pin->TestMediaType(&expected), S_OK);
    // One flipped bit in the format block is enough for a rejection, so the block itself is
    // compared and not just the fields around it.
    expected.pbFormat[2] ^= 1;
    EXPECT_EQ(pin->TestMediaType(&expected), E_FAIL);
}

TEST_F(StreamPinTest, DefaultBuildMediaTypeIsUnexpected) {
    CMediaTypeRecord type;
    // The qualified name bypasses virtual dispatch and reaches the base version directly.
    EXPECT_EQ(pin->CStreamPinCore::BuildMediaType(&type), E_UNEXPECTED);
    EXPECT_EQ(type.cbFormat, 0u);
}

// A connected one-pin filter for tests that end it themselves, not through the fixture.
struct ConnectedSource {
    ConnectedSource() {
        CMediaTypeRecord type;
        MakeTestPcmType(&type);
        // ASSERT_EQ returns from its function and cannot be used in a constructor, so the result
        // is kept for the test to assert.
        connected = filter->Pin(0)->Connect(&sink, &type);
    }
    // Members are initialised in this order, so the count is taken before the filter exists.
    const LONG objectsBefore = ActiveObjectCount;
    TestSourceFilter* const filter = TestSourceFilter::Create(1);
    TestSinkPin sink;
    HRESULT connected = E_FAIL;
};

TEST(StreamPinLifetime, ReleasingAStreamingFilterEndsItsWorker) {
    ConnectedSource source;
    TestSourceFilter* filter = source.filter;
    TestSinkPin& sink = source.sink;
    ASSERT_EQ(source.connected, S_OK);
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(3, kHangGuardMs));
    // Never stopped: the pin's destruction must end the worker rather than wait forever.
    sink.connector.reset();
    EXPECT_EQ(filter->Filter()->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, source.objectsBefore);
}

TEST(StreamPinStress, HundredsOfPauseStopCyclesLeakNothing) {
    ConnectedSource source;
    TestSourceFilter* filter = source.filter;
    TestSinkPin& sink = source.sink;
    const LONG objectsBefore = source.objectsBefore;
    ASSERT_EQ(source.connected, S_OK);
    // One cycle first, so the runtime's own threads and handles are in place.
    ASSERT_EQ(filter->Filter()->Pause(), S_OK);
    ASSERT_EQ(filter->Filter()->Stop(), S_OK);
    const int threadsBefore = CountProcessThreads();
    const int handlesBefore = CountOpenHandles();

    for (int cycle = 0; cycle < 300; ++cycle) {
        ASSERT_EQ(filter->Filter()->Pause(), S_OK) << cycle;
        // The three kinds of cycle stop the worker at different points: right after the pause,
        // after at least one more sample, or after Run. Over 300 cycles each kind occurs 100
        // times.
        if (cycle % 3 == 1) sink.WaitForReceives(sink.receiveCount + 1, kHangGuardMs);
        if (cycle % 3 == 2) {
            ASSERT_EQ(filter->Filter()->Run(0), S_OK);
        }
        ASSERT_EQ(filter->Filter()->Stop(), S_OK) << cycle;
        ASSERT_EQ(filter->Pin(0)->Thread(), nullptr);
    }

    // A thread or handle lost in each cycle would add 300, far above the margins of 2 and 8.
    EXPECT_LE(CountProcessThreads(), threadsBefore + 2);
    EXPECT_LE(CountOpenHandles(), handlesBefore + 8);
    ASSERT_EQ(filter->Pin(0)->Disconnect(), S_OK);
    sink.Disconnect();
    sink.connector.reset();
    EXPECT_EQ(filter->Filter()->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
}

}  // namespace
