/*
 * Drives a filter's state changes, clock, graph membership and aggregation through its COM
 * interfaces and checks results, reference counts and the order of pin calls. FilterTest creates a
 * new filter for each test; ClockTest adds the system clock and GraphTest the platform's filter
 * graph. Pin calls gather in the filter's calls list, which TakeCalls empties, so a check sees
 * only what happened since the previous look. TearDown stops the filter, disconnects its pins and
 * expects a single reference, so a test must give back what it took before it ends.
 */
#include "ComPtr.h"
#include "LeakCheck.h"
#include "OuterObject.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::wstring>;

// A clock whose GetTime fails after writing a value of its own.
class FailingClock : public IReferenceClock {
public:
    static constexpr REFERENCE_TIME Left = 1234;
    // Starts at 1 for the test that keeps the clock on its stack. Release never deletes, so a test
    // can read the count after the filter has let go.
    long refCount = 1;

    STDMETHODIMP QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refCount; }
    STDMETHODIMP_(ULONG) Release() override { return --refCount; }
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override {
        *time = Left;
        return E_ACCESSDENIED;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

// A test filter that counts the Pause calls that reach it.
class PauseCountingFilter : public TestFilter {
public:
    // Overrides the virtual Pause, so it also counts a Pause that the filter's own Run makes.
    HRESULT STDMETHODCALLTYPE Pause() override {
        ++pauses;
        return TestFilter::Pause();
    }
    int pauses = 0;
};

class FilterTest : public LeakCheckedTest {
protected:
    // The base class is set up before the filter exists and torn down after the filter and its
    // peer are let go, so their whole life lies between the two calls.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        filter = new PauseCountingFilter();
        hold = ComPtr<IBaseFilter>(filter);
    }
    void TearDown() override {
        // Stopped before the pins are disconnected, because a DirectShow pin may refuse Disconnect
        // while its filter is active.
        hold->Stop();
        for (TestPin* pin : filter->pins) {
            if (!pin->IsConnected()) continue;
            // The other end goes first, since the way to it leads through this pin's Peer, which
            // is there only while the pin is connected. The ComPtr holds the peer pin during the
            // call.
            EXPECT_EQ(ComPtr<IPin>(pin->Peer)->Disconnect(), S_OK);
            EXPECT_EQ(pin->Disconnect(), S_OK);
        }
        // With the pins apart, hold has the only reference left. A higher count means that
        // something kept one.
        EXPECT_EQ(filter->References(), 1);
        hold.reset();
        peerHold.reset();
        LeakCheckedTest::TearDown();
    }

    // Gives the filter pins A, B and C, of which A and C are connected to input pins of
    // a peer filter.
    void AddPinsAandC() {
        // The raw pointer reaches the TestFilter members, while peerHold keeps the object alive.
        peer = new TestFilter();
        peerHold = ComPtr<IBaseFilter>(peer);
        const CMediaTypeRecord type = PcmType();
        for (const wchar_t* name : {L"A", L"B", L"C"}) {
            TestPin* pin = filter->AddPin(name, PINDIR_OUTPUT);
            pin->otherTypes = S_OK;
            // B stays unconnected, so the state tests can show that such a pin is passed over.
            if (name[0] == L'B') continue;
            TestPin* input = peer->AddPin(name, PINDIR_INPUT);
            input->otherTypes = S_OK;
            ASSERT_EQ(pin->Connect(input, &type), S_OK);
        }
        // The peer's pins hold on to A and C.
        EXPECT_EQ(filter->References(), 3);
    }
    TestPin* Pin(int index) { return filter->pins[index]; }

    FILTER_STATE State() {
        // Preset to State_Running, so a GetState that wrote nothing would not pass for a stopped
        // filter.
        FILTER_STATE state = State_Running;
        EXPECT_EQ(hold->GetState(0, &state), S_OK);
        return state;
    }

    // The pin calls made since the last look.
    Calls TakeCalls() {
        Calls calls;
        calls.swap(filter->calls);
        return calls;
    }

    // Points to the object that hold keeps alive and gives access to members the interface lacks.
    // It must not be used once hold is reset.
    PauseCountingFilter* filter = nullptr;
    ComPtr<IBaseFilter> hold;
    TestFilter* peer = nullptr;
    ComPtr<IBaseFilter> peerHold;
};

// ---------------------------------------------------------------------------------
// Identity

TEST_F(FilterTest, AFilterAnswersItsInterfacesWithOneBaseFilterPointer) {
    for (REFIID iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(hold->QueryInterface(iid, itf.put_void()), S_OK);
        // One address can serve all three interfaces because they form a single chain: IBaseFilter
        // derives from IMediaFilter, which derives from IPersist.
        EXPECT_EQ(itf.get(), static_cast<IBaseFilter*>(filter));
    }
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(hold.query(IID_IAMovieSetup, &setup), S_OK);
    EXPECT_EQ(setup.get(), static_cast<IAMovieSetup*>(filter));
    ComPtr<IUnknown> identity;
    ASSERT_EQ(setup.query(IID_IUnknown, &identity), S_OK);
    // COM identity: IUnknown asked for through any interface must give the same pointer, here the
    // inner unknown and not the address of the IAMovieSetup part.
    EXPECT_EQ(identity.get(), filter->InnerUnknown());
    // The three are hold, setup and identity; the loop's pointers were released at the end of each
    // pass. The failed queries below must leave the count at 3.
    EXPECT_EQ(filter->References(), 3);

    ComPtr<IPin> notFilter;
    EXPECT_EQ(hold.query(IID_IPin, &notFilter), E_NOINTERFACE);
    EXPECT_EQ(hold->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
    EXPECT_EQ(filter->References(), 3);
}

TEST_F(FilterTest, AFilterStartsStoppedWithoutClockGraphOrName) {
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(filter->StartTime, 0);
    EXPECT_EQ(filter->PinSetVersion(), 1);
    EXPECT_EQ(filter->SetupRecord(), nullptr);
    EXPECT_EQ(hold->GetState(0, nullptr), E_POINTER);
    CLSID classId = GUID_NULL;
    EXPECT_EQ(hold->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_HalcyraTestFilter);
    EXPECT_EQ(hold->GetClassID(nullptr), E_POINTER);
    LPWSTR vendor = nullptr;
    EXPECT_EQ(hold->QueryVendorInfo(&vendor), E_NOTIMPL);

    FILTER_INFO info = {};
    ASSERT_EQ(hold->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], L'\0');
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(hold->QueryFilterInfo(nullptr), E_POINTER);
    // Without a graph there is no event sink to post to, so the call reports E_NOTIMPL.
    EXPECT_EQ(filter->PostGraphEvent(EC_ERRORABORT, E_FAIL, 0), E_NOTIMPL);
}

TEST_F(FilterTest, AnAggregatedFilterPassesItsUnknownCallsToTheOuterObject) {
    OuterObject outer;
    auto* inner = new TestFilter(&outer);
    EXPECT_EQ(inner->OwnerUnknown(), &outer);
    ComPtr<IUnknown> innerUnknown;
    // Asked this way, IUnknown is the filter's own, which the outer object needs to control it.
    // The same question put through base further down gives the outer object instead.
    ASSERT_EQ(inner->InnerQueryInterface(IID_IUnknown, innerUnknown.put_void()), S_OK);
    // detach hands the reference over without releasing it, so the outer object now holds the
    // inner filter.
    outer.Aggregate(innerUnknown.detach());

    ComPtr<IBaseFilter> base;
    ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, base.put_void()), S_OK);
    // One for the test and one for base: an aggregated filter passes AddRef on to its owner.
    EXPECT_EQ(outer.refCount, 2);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(base.query(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(&outer));
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(base->EnumPins(pins.put()), S_OK);
    // The test's own reference plus base, identity and the pin enumerator, which holds on to its
    // filter. They count on the outer object, so the inner count stays at 1.
    EXPECT_EQ(outer.refCount, 4);
    EXPECT_EQ(inner->References(), 1);
    pins.reset();
    identity.reset();
    base.reset();
    EXPECT_EQ(outer.refCount, 1);
}

TEST_F(FilterTest, RegisterAndUnregisterLeaveTheRegistryAlone) {
    const wchar_t* key = L"CLSID\\{8F0A3B52-6E1D-4C7A-9B35-2D1E6F4A7C90}";
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(hold.query(IID_IAMovieSetup, &setup), S_OK);
    // S_FALSE is a success code, here for a filter with nothing to register: its SetupRecord is
    // null.
    EXPECT_EQ(setup->Register(), S_FALSE);
    HKEY opened = nullptr;
    // Looks between Register and Unregister, so a key written by the first is found before the
    // second could remove it.
    EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(setup->Unregister(), S_FALSE);
}

// ---------------------------------------------------------------------------------
// The state machine

TEST_F(FilterTest, StateChangesDriveOnlyConnectedPinsInIndexOrder) {
    AddPinsAandC();
    // Stopping a stopped filter succeeds without a call to the pins.
    EXPECT_EQ(hold->Stop(), S_OK);
    EXPECT_EQ(TakeCalls(), Calls{});

    ASSERT_EQ(hold->Run(500), S_OK);
    EXPECT_EQ(State(), State_Running);
    EXPECT_EQ(filter->StartTime, 500);
    // The test has called only Run, so this one Pause came from Run itself. That is why both
    // Active calls come before the first RunFrom.
    EXPECT_EQ(filter->pauses, 1);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Active", L"C.Active", L"A.RunFrom", L"C.RunFrom"}));
    EXPECT_EQ(Pin(0)->runFromStart, 500);

    // The filter is already running: it takes the new start time, but the pins hear nothing of it.
    ASSERT_EQ(hold->Run(700), S_OK);
    EXPECT_EQ(filter->StartTime, 700);
    EXPECT_EQ(TakeCalls(), Calls{});

    // Going from running to paused calls no pin, as the pins are active already. The next Run
    // therefore sends RunFrom without another Active.
    ASSERT_EQ(hold->Pause(), S_OK);
    EXPECT_EQ(State(), State_Paused);
    ASSERT_EQ(hold->Pause(), S_OK);
    EXPECT_EQ(TakeCalls(), Calls{});

    ASSERT_EQ(hold->Run(900), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.RunFrom", L"C.RunFrom"}));
    EXPECT_EQ(Pin(2)->runFromStart, 900);

    ASSERT_EQ(hold->Stop(), S_OK);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Deactivate", L"C.Deactivate"}));
    // A stop must leave the filter ready to start again, with Active sent to the pins anew.
    ASSERT_EQ(hold->Pause(), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Active", L"C.Active"}));
    ASSERT_EQ(hold->Stop(), S_OK);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Deactivate", L"C.Deactivate"}));
}

TEST_F(FilterTest, StopCallsEveryConnectedPinAndReportsTheFirstFailure) {
    AddPinsAandC();
    ASSERT_EQ(hold->Run(0), S_OK);
    // Drops the Active and RunFrom calls of the start, so the last check sees those of Stop alone.
    TakeCalls();
    // Two different failures show which one is reported. C must be called although A failed, and
    // the filter must end up stopped, or a single bad pin would keep the others active.
    Pin(0)->deactivateResult = E_ACCESSDENIED;
    Pin(2)->deactivateResult = E_HANDLE;
    EXPECT_EQ(hold->Stop(), E_ACCESSDENIED);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Deactivate", L"C.Deactivate"}));
}

TEST_F(FilterTest, PauseStopsAtTheFirstPinThatCannotBecomeActive) {
    AddPinsAandC();
    Pin(0)->activeResult = E_OUTOFMEMORY;
    EXPECT_EQ(hold->Pause(), E_OUTOFMEMORY);
    EXPECT_EQ(State(), State_Stopped);
    // Neither C.Active nor a Deactivate follows: the pause ends at A, and the state stays stopped.
    EXPECT_EQ(TakeCalls(), Calls{L"A.Active"});

    // Run passes the failure on and keeps the new start time.
    EXPECT_EQ(hold->Run(300), E_OUTOFMEMORY);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(filter->StartTime, 300);
    EXPECT_EQ(TakeCalls(), Calls{L"A.Active"});
}

TEST_F(FilterTest, RunStopsAtTheFirstPinThatCannotRun) {
    AddPinsAandC();
    ASSERT_EQ(hold->Pause(), S_OK);
    TakeCalls();
    Pin(0)->runFromResult = E_HANDLE;
    EXPECT_EQ(hold->Run(10), E_HANDLE);
    // The state falls back no further than paused, since the earlier Pause made the pins active
    // and the Stop below still has to deactivate them.
    EXPECT_EQ(State(), State_Paused);
    EXPECT_EQ(TakeCalls(), Calls{L"A.RunFrom"});
    ASSERT_EQ(hold->Stop(), S_OK);
}

// ---------------------------------------------------------------------------------
// The clock

class ClockTest : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   clock.put_void()),
                  S_OK);
        // Measured rather than taken as 1, because the platform's clock may hold references of its
        // own. The tests check differences from this number.
        clockRefs = RefCountOf(clock.get());
    }

    ComPtr<IReferenceClock> clock;
    ULONG clockRefs = 0;
};

TEST_F(ClockTest, TheFilterHoldsTheClockItIsGiven) {
    ASSERT_EQ(hold->SetSyncSource(clock.get()), S_OK);
    EXPECT_EQ(RefCountOf(clock.get()), clockRefs + 1);
    // Setting the same clock again keeps it alive and its count unchanged.
    ASSERT_EQ(hold->SetSyncSource(clock.get()), S_OK);
    EXPECT_EQ(RefCountOf(clock.get()), clockRefs + 1);

    ComPtr<IReferenceClock> got;
    ASSERT_EQ(hold->GetSyncSource(got.put()), S_OK);
    EXPECT_EQ(got.get(), clock.get());
    // One reference is the filter's and one is got's, since GetSyncSource gives its caller a
    // counted pointer.
    EXPECT_EQ(RefCountOf(clock.get()), clockRefs + 2);
    got.reset();
    EXPECT_EQ(hold->GetSyncSource(nullptr), E_POINTER);

    ASSERT_EQ(hold->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(RefCountOf(clock.get()), clockRefs);
    // Preset to a real pointer, so the check proves that GetSyncSource writes null when there is
    // no clock. It is a plain pointer because this value carries no reference.
    IReferenceClock* none = clock.get();
    ASSERT_EQ(hold->GetSyncSource(&none), S_OK);
    EXPECT_EQ(none, nullptr);

    // A filter's destruction releases the clock it holds.
    ComPtr<IBaseFilter> other(new TestFilter());
    ASSERT_EQ(other->SetSyncSource(clock.get()), S_OK);
    other.reset();
    EXPECT_EQ(RefCountOf(clock.get()), clockRefs);
}

TEST_F(ClockTest, StreamTimeIsClockTimeLessTheStartTime) {
    REFERENCE_TIME time = 0;
    EXPECT_EQ(filter->CurrentStreamTime(&time), VFW_E_NO_CLOCK);
    EXPECT_EQ(filter->CurrentStreamTime(nullptr), E_POINTER);
    ASSERT_EQ(hold->SetSyncSource(clock.get()), S_OK);

    // The clock says S_FALSE when its time has not moved since the last reading.
    REFERENCE_TIME before = 0, after = 0;
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&before)));
    // Half a second before the reading, as REFERENCE_TIME counts units of 100 ns. The stream time
    // should thus be 5000000 or a little more.
    const REFERENCE_TIME start = before - 5000000;
    ASSERT_EQ(hold->Run(start), S_OK);
    ASSERT_EQ(filter->CurrentStreamTime(&time), S_OK);
    ASSERT_TRUE(SUCCEEDED(clock->GetTime(&after)));
    // The filter reads the clock between the two readings here, so its answer is bounded, not
    // exact. If after is before + 300, the stream time must lie from 5000000 to 5000300.
    EXPECT_GE(time, before - start);
    EXPECT_LE(time, after - start);
    ASSERT_EQ(hold->Stop(), S_OK);
    ASSERT_EQ(hold->SetSyncSource(nullptr), S_OK);
}

TEST_F(ClockTest, AClockThatFailsGivesItsFailureAndWhatItLeft) {
    FailingClock failing;
    ASSERT_EQ(hold->SetSyncSource(&failing), S_OK);
    ASSERT_EQ(hold->Run(1000), S_OK);
    REFERENCE_TIME time = 0;
    EXPECT_EQ(filter->CurrentStreamTime(&time), E_ACCESSDENIED);
    // The clock's 1234 comes through as it is. Had the start time of 1000 been taken off despite
    // the failure, the value would be 234.
    EXPECT_EQ(time, FailingClock::Left);
    ASSERT_EQ(hold->Stop(), S_OK);
    // The clock lives on this test's stack and TearDown runs later, so the filter must let go of
    // it here.
    ASSERT_EQ(hold->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(failing.refCount, 1);
}

// ---------------------------------------------------------------------------------
// Membership of the platform's filter graph

class GraphTest : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.put_void()),
                  S_OK);
    }
    void TearDown() override {
        // The graph stops its filters and lets them go when it is released.
        graph.reset();
        // hold keeps the filter alive after the graph has released it, so its members can still be
        // read here.
        EXPECT_EQ(filter->Graph, nullptr);
        FilterTest::TearDown();
    }

    // The graph's IFilterGraph, as a filter is given it.
    IFilterGraph* GraphPointer() {
        ComPtr<IFilterGraph> filterGraph;
        EXPECT_EQ(graph.query(IID_IFilterGraph, &filterGraph), S_OK);
        // The reference ends with this function, so the caller gets a borrowed pointer, to be used
        // only while graph is held and not to be released.
        return filterGraph.get();
    }

    ComPtr<IGraphBuilder> graph;
};

TEST_F(GraphTest, AddingTheFilterJoinsItToTheGraphWithItsName) {
    ASSERT_EQ(graph->AddFilter(hold.get(), L"Test source"), S_OK);
    EXPECT_EQ(filter->Graph, GraphPointer());
    EXPECT_NE(filter->EventSink, nullptr);

    const ULONG graphRefs = RefCountOf(graph.get());
    FILTER_INFO info = {};
    ASSERT_EQ(hold->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), L"Test source");
    EXPECT_EQ(info.pGraph, GraphPointer());
    EXPECT_EQ(RefCountOf(graph.get()), graphRefs + 1);
    // QueryFilterInfo hands out pGraph with a reference, the one just counted, and the caller has
    // to release it.
    info.pGraph->Release();

    ASSERT_EQ(graph->RemoveFilter(hold.get()), S_OK);
    EXPECT_EQ(filter->Graph, nullptr);
    EXPECT_EQ(filter->EventSink, nullptr);
    EXPECT_EQ(filter->PostGraphEvent(EC_ERRORABORT, E_FAIL, 0), E_NOTIMPL);
}

TEST_F(GraphTest, JoinFilterGraphKeepsNoReferenceAndCutsLongNames) {
    const ULONG graphRefs = RefCountOf(graph.get());
    IFilterGraph* filterGraph = GraphPointer();
    const std::wstring longName(200, L'f');
    // Joined directly instead of through AddFilter, so a change in the count could only come from
    // the filter. A reference kept here would form a cycle, as a graph holds its filters.
    ASSERT_EQ(hold->JoinFilterGraph(filterGraph, longName.c_str()), S_OK);
    EXPECT_EQ(RefCountOf(graph.get()), graphRefs);
    FILTER_INFO info = {};
    ASSERT_EQ(hold->QueryFilterInfo(&info), S_OK);
    // achName has room for 128 characters, so the 200 letters are cut to 127 and the terminator.
    EXPECT_EQ(std::wstring(info.achName), longName.substr(0, 127));
    info.pGraph->Release();

    // A null name must clear the old one, or the 127 letters would still be there.
    ASSERT_EQ(hold->JoinFilterGraph(filterGraph, nullptr), S_OK);
    ASSERT_EQ(hold->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], L'\0');
    info.pGraph->Release();

    // The graph was never given this filter and would not tell it to leave, so the test does it;
    // TearDown expects a null Graph.
    ASSERT_EQ(hold->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(filter->Graph, nullptr);
    EXPECT_EQ(filter->EventSink, nullptr);
    EXPECT_EQ(RefCountOf(graph.get()), graphRefs);
}

TEST_F(GraphTest, PostedEventsReachTheGraphsEventQueue) {
    ASSERT_EQ(graph->AddFilter(hold.get(), L"Test source"), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.query(IID_IMediaEvent, &events), S_OK);
    // The graph would otherwise hold EC_COMPLETE back until every renderer completed.
    ASSERT_EQ(events->CancelDefaultHandling(EC_COMPLETE), S_OK);

    ASSERT_EQ(filter->PostGraphEvent(EC_ERRORABORT, E_ACCESSDENIED, 0), S_OK);
    ASSERT_EQ(filter->PostGraphEvent(EC_COMPLETE, S_OK, 0), S_OK);

    struct Expected {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    // EC_COMPLETE is posted with 0 as its second parameter but must arrive with the filter's
    // IBaseFilter pointer there, which tells the graph who completed. The 0 of EC_ERRORABORT
    // arrives unchanged.
    const LONG_PTR self = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(filter));
    for (const Expected& expected : {Expected{EC_ERRORABORT, E_ACCESSDENIED, 0}, Expected{EC_COMPLETE, S_OK, self}}) {
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // The time-out only guards against a hang: the event is already queued.
        ASSERT_EQ(events->GetEvent(&code, &param1, &param2, 10000), S_OK);
        EXPECT_EQ(code, expected.code);
        EXPECT_EQ(param1, expected.param1);
        EXPECT_EQ(param2, expected.param2);
        // Each event fetched needs this call, which frees whatever its parameters hold.
        events->FreeEventParams(code, param1, param2);
    }
}

TEST_F(GraphTest, TheGraphsStateChangesDriveTheFiltersAndTheirConnectedPins) {
    AddPinsAandC();
    // The pins are connected already, but the graph drives only filters it has been given, so both
    // ends are added.
    ASSERT_EQ(graph->AddFilter(hold.get(), L"Test source"), S_OK);
    ASSERT_EQ(graph->AddFilter(peerHold.get(), L"Test sink"), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.query(IID_IMediaControl, &control), S_OK);

    ASSERT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(State(), State_Paused);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Active", L"C.Active"}));

    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(State(), State_Running);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.RunFrom", L"C.RunFrom"}));
    // The graph chooses the start time, so the pin's value is compared with the filter's and not
    // with a fixed number.
    EXPECT_EQ(Pin(0)->runFromStart, filter->StartTime);
    // The graph gave its filters its clock.
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(hold->GetSyncSource(clock.put()), S_OK);
    EXPECT_TRUE(clock);
    clock.reset();

    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(State(), State_Stopped);
    EXPECT_EQ(TakeCalls(), (Calls{L"A.Deactivate", L"C.Deactivate"}));
}

TEST_F(GraphTest, TheGraphConnectsTheFiltersPins) {
    peer = new TestFilter();
    peerHold = ComPtr<IBaseFilter>(peer);
    TestPin* out = filter->AddPin(L"Out", PINDIR_OUTPUT);
    TestPin* in = peer->AddPin(L"In", PINDIR_INPUT);
    const CMediaTypeRecord pcm = PcmType();
    // The output proposes PCM and both ends accept it, so ConnectDirect can be given no type and
    // leave the choice to the pins.
    out->proposed = {pcm};
    out->Accept(pcm);
    in->Accept(pcm);
    ASSERT_EQ(graph->AddFilter(hold.get(), L"Test source"), S_OK);
    ASSERT_EQ(graph->AddFilter(peerHold.get(), L"Test sink"), S_OK);

    ASSERT_EQ(graph->ConnectDirect(out, in, nullptr), S_OK);
    EXPECT_EQ(out->Peer.get(), static_cast<IPin*>(in));
    EXPECT_TRUE(in->ConnectionType == pcm);
    // Disconnect on the graph breaks only the pin it is given, so each end needs its own call.
    ASSERT_EQ(graph->Disconnect(out), S_OK);
    ASSERT_EQ(graph->Disconnect(in), S_OK);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
}

}  // namespace
