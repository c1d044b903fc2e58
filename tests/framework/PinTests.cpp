/*
 * Checks the connection logic shared by input and output pins: identity and reference counting
 * through the owning filter, the search for a media type, the mapping of error codes, and the
 * rollback after a failure. A connection starts at Connect on one pin, which tests a type itself,
 * offers it through the peer's ReceiveConnection and then finishes its own side. TestPin records
 * the types it was asked about and counts its finish and release calls, so the tests can tell
 * which steps ran. FakePeerPin and the platform's sample grabber stand in as peers that do not
 * share this code. Filters must be stopped for connecting and disconnecting.
 */
#include "CaseName.h"
#include "ComPtr.h"
#include "FakePeerPin.h"
#include "LeakCheck.h"
#include "OuterObject.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"

#include <qedit.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The platform's sample grabber; qedit.h declares its interface but not its class.
const CLSID CLSID_SampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// An output pin on one test filter and an input pin on another, unconnected.
class PinTest : public LeakCheckedTest {
protected:
    // The base SetUp runs first and the base TearDown last, so everything the fixture creates lies
    // between the two.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        source = new TestFilter();
        // This ComPtr holds the single reference that an unconnected filter is expected to have.
        // The raw pointer beside it owns nothing and only gives access to the test members.
        holdSource = ComPtr<IBaseFilter>(source);
        sink = new TestFilter();
        holdSink = ComPtr<IBaseFilter>(sink);
        // The filters own their pins, so these raw pointers are valid only until the holds are
        // reset in TearDown.
        out = source->AddPin(L"Out", PINDIR_OUTPUT);
        in = sink->AddPin(L"In", PINDIR_INPUT);
    }
    void TearDown() override {
        // Pins go with their filters; a test that connected has disconnected.
        EXPECT_EQ(source->References(), 1);
        // A count above 1 means that a test left a connection or an interface reference behind.
        EXPECT_EQ(sink->References(), 1);
        holdSource.reset();
        holdSink.reset();
        LeakCheckedTest::TearDown();
    }

    // Disconnect ends only the side it is called on, so each pin needs its own call. S_OK also
    // proves that the pin was connected, since an unconnected one answers S_FALSE.
    void DisconnectBoth() {
        EXPECT_EQ(out->Disconnect(), S_OK);
        EXPECT_EQ(in->Disconnect(), S_OK);
    }

    TestFilter* source = nullptr;
    TestFilter* sink = nullptr;
    ComPtr<IBaseFilter> holdSource;
    ComPtr<IBaseFilter> holdSink;
    TestPin* out = nullptr;
    TestPin* in = nullptr;
};

// ---------------------------------------------------------------------------------
// Identity and the queries that need no connection.

TEST_F(PinTest, APinStartsUnconnectedWithItsDefaults) {
    EXPECT_FALSE(out->IsConnected());
    EXPECT_EQ(out->TypeVersion, 1);
    EXPECT_EQ(out->MediaTypeVersion(), 1);
    EXPECT_EQ(out->QualitySink, nullptr);
    EXPECT_EQ(out->SegmentStart, 0);
    // The largest signed 64-bit time, so a pin that was told of no segment has one that starts at
    // 0 and is open-ended in practice.
    EXPECT_EQ(out->SegmentStop, 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(out->SegmentRate, 1.0);
    EXPECT_TRUE(out->ConnectionType == CMediaTypeRecord());
    EXPECT_EQ(out->RunFrom(5), S_OK);
}

// The filter's count follows each interface handed out: 1 for the fixture, 2 with IPin, 3 with
// IQualityControl, 4 with IUnknown. The two failed queries add nothing, and the inner calls then
// move it to 5 and back to 4.
TEST_F(PinTest, APinAnswersItsInterfacesAndCountsOnItsFilter) {
    ComPtr<IPin> pin;
    ASSERT_EQ(out->InnerQueryInterface(IID_IPin, pin.put_void()), S_OK);
    EXPECT_EQ(pin.get(), static_cast<IPin*>(out));
    EXPECT_EQ(source->References(), 2);

    ComPtr<IQualityControl> quality;
    ASSERT_EQ(pin.query(IID_IQualityControl, &quality), S_OK);
    EXPECT_EQ(quality.get(), static_cast<IQualityControl*>(out));
    ComPtr<IUnknown> identity;
    ASSERT_EQ(quality.query(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity.get(), out->InnerUnknown());
    EXPECT_EQ(source->References(), 4);

    ComPtr<IBaseFilter> notPin;
    EXPECT_EQ(pin.query(IID_IBaseFilter, &notPin), E_NOINTERFACE);
    EXPECT_EQ(notPin.get(), nullptr);
    EXPECT_EQ(out->InnerQueryInterface(IID_IPin, nullptr), E_POINTER);
    EXPECT_EQ(source->References(), 4);
    EXPECT_EQ(out->InnerAddRef(), 5u);
    EXPECT_EQ(out->InnerRelease(), 4u);
}

TEST_F(PinTest, APinOfAnAggregatedFilterCountsOnTheOuterObject) {
    OuterObject outer;
    auto* inner = new TestFilter(&outer);
    outer.Aggregate(inner->InnerUnknown());
    // Takes a reference on the filter's own count, not on the outer object's. That is why
    // References stays at 1 below while the pin's AddRef returns 2, the count of the outer object.
    inner->InnerAddRef();
    TestPin* pin = inner->AddPin(L"Out", PINDIR_OUTPUT);

    EXPECT_EQ(static_cast<IPin*>(pin)->AddRef(), 2u);
    EXPECT_EQ(outer.refCount, 2);
    EXPECT_EQ(inner->References(), 1);
    PIN_INFO info = {};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(inner));
    // The filter pointer in PIN_INFO is counted on the outer object as well, which brings it to 3.
    // The two releases that follow return it to 1.
    EXPECT_EQ(outer.refCount, 3);
    info.pFilter->Release();
    static_cast<IPin*>(pin)->Release();
    EXPECT_EQ(outer.refCount, 1);
}

TEST_F(PinTest, QueryPinInfoCutsLongNamesAndAddsAFilterReference) {
    const std::wstring longName(200, L'n');
    TestPin* named = source->AddPin(longName.c_str(), PINDIR_OUTPUT);
    PIN_INFO info = {};
    ASSERT_EQ(named->QueryPinInfo(&info), S_OK);
    // The name field holds 128 characters including the terminator, so a name of 200 keeps its
    // first 127.
    EXPECT_EQ(std::wstring(info.achName), longName.substr(0, 127));
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(source));
    EXPECT_EQ(source->References(), 2);
    // QueryPinInfo hands the caller a counted filter pointer. Without this release, TearDown would
    // find 2 references instead of 1.
    info.pFilter->Release();

    TestPin* unnamed = sink->AddPin(nullptr, PINDIR_INPUT);
    ASSERT_EQ(unnamed->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.achName[0], L'\0');
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    info.pFilter->Release();
    EXPECT_EQ(unnamed->QueryPinInfo(nullptr), E_POINTER);
}

// A null filter must yield a null pointer in the result, with no reference taken through it.
TEST_F(PinTest, APinWithoutAFilterReportsNone) {
    TestPin orphan(nullptr, L"Orphan", PINDIR_INPUT);
    PIN_INFO info = {};
    ASSERT_EQ(orphan.QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, nullptr);
    EXPECT_EQ(std::wstring(info.achName), L"Orphan");
}

TEST_F(PinTest, UnconnectedQueriesSayNotConnected) {
    // Preset to a real pin, so that the null afterwards shows that the failing call cleared it.
    IPin* peer = out;
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(out->ConnectedTo(nullptr), E_POINTER);

    CMediaTypeRecord filled = PcmType();
    // A plain copy that shares the block with the record above. ConnectionMediaType must overwrite
    // it without freeing anything, because the record still owns that block and frees it at the
    // end of the test.
    AM_MEDIA_TYPE type = filled;
    EXPECT_EQ(out->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(type.majortype, GUID_NULL);
    EXPECT_EQ(type.formattype, GUID_NULL);
    EXPECT_EQ(type.cbFormat, 0u);
    EXPECT_EQ(type.pbFormat, nullptr);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_EQ(type.lSampleSize, 1u);
    EXPECT_EQ(out->ConnectionMediaType(nullptr), E_POINTER);
}

TEST_F(PinTest, SimpleQueriesAndNotices) {
    // Preset to the opposite direction, so a call that wrote nothing would be noticed.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(in->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    EXPECT_EQ(in->QueryDirection(nullptr), E_POINTER);
    EXPECT_EQ(in->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);

    EXPECT_EQ(in->NewSegment(10, 20, 0.5), S_OK);
    EXPECT_EQ(in->SegmentStart, 10);
    EXPECT_EQ(in->SegmentStop, 20);
    EXPECT_EQ(in->SegmentRate, 0.5);

    Quality quality = {};
    EXPECT_EQ(in->Notify(holdSource.get(), quality), E_NOTIMPL);
    EXPECT_EQ(in->SetSink(out), S_OK);
    EXPECT_EQ(in->QualitySink, static_cast<IQualityControl*>(out));
    EXPECT_EQ(in->SetSink(nullptr), S_OK);
    EXPECT_EQ(in->QualitySink, nullptr);
    // Setting and clearing the sink leaves no reference behind on the filter of that pin.
    EXPECT_EQ(source->References(), 1);
}

// QueryAccept turns a refusal by error into S_FALSE and keeps every other answer.
struct AcceptCase {
    HRESULT verdict;
    HRESULT answer;
};

class QueryAccept : public PinTest, public testing::WithParamInterface<AcceptCase> {};

TEST_P(QueryAccept, MapsTheVerdict) {
    // No type has been registered with Accept, so otherTypes decides the verdict.
    in->otherTypes = GetParam().verdict;
    const CMediaTypeRecord type = PcmType();
    EXPECT_EQ(in->QueryAccept(&type), GetParam().answer);
    EXPECT_EQ(in->QueryAccept(nullptr), E_POINTER);
}

// The value 2 is a success code other than S_OK and comes back unchanged, so only failures are
// turned into S_FALSE.
INSTANTIATE_TEST_SUITE_P(Verdicts, QueryAccept,
                         testing::Values(AcceptCase{S_OK, S_OK}, AcceptCase{E_FAIL, S_FALSE},
                                         AcceptCase{VFW_E_TYPE_NOT_ACCEPTED, S_FALSE}, AcceptCase{S_FALSE, S_FALSE},
                                         AcceptCase{2, 2}));

// ---------------------------------------------------------------------------------
// Connection between two test pins.

TEST_F(PinTest, ConnectTriesThePeersTypesFirstAndDisconnectUndoesIt) {
    const CMediaTypeRecord mine = PcmType(1);
    const CMediaTypeRecord theirs = PcmType(2);
    out->proposed = {mine};
    in->proposed = {theirs};
    // Both pins accept both types, so only the order of the search decides which one is agreed.
    for (TestPin* pin : {out, in}) {
        pin->Accept(mine);
        pin->Accept(theirs);
    }

    ASSERT_EQ(out->Connect(in, nullptr), S_OK);
    EXPECT_EQ(out->Peer.get(), static_cast<IPin*>(in));
    EXPECT_EQ(in->Peer.get(), static_cast<IPin*>(out));
    EXPECT_TRUE(out->ConnectionType == theirs);
    EXPECT_TRUE(in->ConnectionType == theirs);
    // Just one type was tested, the peer's; this pin's own list was not needed.
    EXPECT_EQ(out->tested.size(), 1u);
    EXPECT_EQ(out->finishCalls, 1);
    EXPECT_EQ(in->finishCalls, 1);
    EXPECT_EQ(out->releaseCalls, 0);
    // Each pin holds its peer, that is, the peer's filter.
    EXPECT_EQ(source->References(), 2);
    EXPECT_EQ(sink->References(), 2);

    ComPtr<IPin> peer;
    ASSERT_EQ(out->ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(peer.get(), static_cast<IPin*>(in));
    // ConnectedTo returns a counted pointer: the fixture, the connected pin and this one make 3.
    EXPECT_EQ(sink->References(), 3);
    peer.reset();
    CMediaTypeRecord agreed;
    ResetMediaType(&agreed);
    ASSERT_EQ(in->ConnectionMediaType(&agreed), S_OK);
    EXPECT_TRUE(agreed == theirs);
    // The caller gets a block of its own, which stays valid whatever happens to the pin's recorded
    // type.
    EXPECT_NE(agreed.pbFormat, in->ConnectionType.pbFormat);

    DisconnectBoth();
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
    EXPECT_EQ(out->releaseCalls, 1);
    EXPECT_EQ(in->releaseCalls, 1);
    // The type stays recorded but is no longer reported.
    EXPECT_TRUE(out->ConnectionType == theirs);
    EXPECT_EQ(out->ConnectionMediaType(&agreed), VFW_E_NOT_CONNECTED);
}

TEST_F(PinTest, ConnectFallsBackToItsOwnTypesWhenThePeersListFailsOrHoldsNoneAcceptable) {
    const CMediaTypeRecord mine = PcmType(1);
    out->proposed = {mine};
    out->Accept(mine);
    in->Accept(mine);
    in->proposed = {PcmType(2)};
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);
    EXPECT_TRUE(in->ConnectionType == mine);
    // The peer's type 2 was tested and refused first, since it was not registered with Accept.
    // Then this pin's type 1 succeeded, which makes two.
    EXPECT_EQ(out->tested.size(), 2u);
    // Needed before the next attempt, because a connected pin refuses Connect with
    // VFW_E_ALREADY_CONNECTED.
    DisconnectBoth();

    in->enumResult = E_FAIL;
    out->tested.clear();
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);
    // The list of tested types was cleared above. As the peer's list now fails outright, only this
    // pin's own type is tried.
    EXPECT_EQ(out->tested.size(), 1u);
    EXPECT_TRUE(in->ConnectionType == mine);
    DisconnectBoth();
}

TEST_F(PinTest, ACompleteTypeIsTheOnlyTypeTried) {
    const CMediaTypeRecord complete = PcmType(2);
    // Both pins propose a different type, so a search that fell back to the lists would show up as
    // further entries in the tested types.
    out->proposed = {PcmType(1)};
    in->proposed = {PcmType(1)};
    out->Accept(complete, S_FALSE);
    in->Accept(complete);

    EXPECT_EQ(out->Connect(in, &complete), VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(out->tested.size(), 1u);
    EXPECT_TRUE(out->tested[0] == complete);
    // The connecting pin tests the type itself first, so the peer is not asked once it has
    // refused.
    EXPECT_TRUE(in->tested.empty());
    EXPECT_FALSE(out->IsConnected());
    // The attempt released, and so did Connect.
    EXPECT_EQ(out->releaseCalls, 2);

    // Replaces the S_FALSE registered for the same type above.
    out->Accept(complete);
    ASSERT_EQ(out->Connect(in, &complete), S_OK);
    EXPECT_TRUE(in->ConnectionType == complete);
    DisconnectBoth();
}

TEST_F(PinTest, APartialTypeTriesOnlyTheTypesThatMatchIt) {
    out->proposed = {VideoType(), PcmType(1)};
    in->proposed = {VideoType(), PcmType(2)};
    out->otherTypes = S_OK;
    in->otherTypes = S_OK;
    CMediaTypeRecord audio;
    // Subtype and format type stay GUID_NULL. The null format type makes this a partial type, so
    // it serves as a filter for the lists and is not itself offered.
    audio.majortype = MEDIATYPE_Audio;

    ASSERT_EQ(out->Connect(in, &audio), S_OK);
    ASSERT_EQ(out->tested.size(), 1u);
    // The peer's video type is skipped before any test. Its audio type comes next and succeeds, so
    // this pin's own list is not reached.
    EXPECT_TRUE(out->tested[0] == PcmType(2));
    DisconnectBoth();

    // A pattern that no type matches tries nothing.
    audio.subtype = MEDIASUBTYPE_IEEE_FLOAT;
    out->tested.clear();
    // The lists were searched without a match, hence this code and not the VFW_E_TYPE_NOT_ACCEPTED
    // that a refused complete type gives.
    EXPECT_EQ(out->Connect(in, &audio), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_TRUE(out->tested.empty());
    EXPECT_FALSE(out->IsConnected());
}

// How a complete proposed type that TestMediaType refuses ends Connect.
struct RefusalCase {
    HRESULT verdict;
    HRESULT result;
};

class CompleteTypeRefusal : public PinTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CompleteTypeRefusal, EndsConnectWithTheMappedCode) {
    const CMediaTypeRecord type = PcmType();
    out->otherTypes = GetParam().verdict;
    EXPECT_EQ(out->Connect(in, &type), GetParam().result);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
    // The refusal comes from the connecting pin, before the peer is asked.
    EXPECT_EQ(in->tested.size(), 0u);
}

// Only S_OK accepts a type: S_FALSE and even the success code 2 are refusals. E_FAIL, E_INVALIDARG
// and VFW_E_TYPE_NOT_ACCEPTED say no more than that, so they end as VFW_E_TYPE_NOT_ACCEPTED.
// E_OUTOFMEMORY names a real cause and is passed on.
INSTANTIATE_TEST_SUITE_P(Verdicts, CompleteTypeRefusal,
                         testing::Values(RefusalCase{S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
                                         RefusalCase{2, VFW_E_TYPE_NOT_ACCEPTED},
                                         RefusalCase{E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},
                                         RefusalCase{E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED},
                                         RefusalCase{VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
                                         RefusalCase{E_OUTOFMEMORY, E_OUTOFMEMORY}));

// What a type search without a proposed type ends with, when every attempt fails.
// The peer proposes A then B, this pin proposes C; the verdicts are this pin's.
struct SearchCase {
    const char* name;
    HRESULT verdictA;
    HRESULT verdictB;
    HRESULT verdictC;
    bool ownListFails;
    HRESULT result;
};

class FailedSearch : public PinTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(FailedSearch, EndsWithTheMostTellingCode) {
    const SearchCase& c = GetParam();
    const CMediaTypeRecord a = PcmType(1), b = PcmType(2), own = PcmType(3);
    in->proposed = {a, b};
    out->proposed = {own};
    out->Accept(a, c.verdictA);
    out->Accept(b, c.verdictB);
    out->Accept(own, c.verdictC);
    // Makes this pin's own list fail, so that the result of the peer's list stands. The list's own
    // E_OUTOFMEMORY is not what Connect reports.
    if (c.ownListFails) out->enumResult = E_OUTOFMEMORY;

    EXPECT_EQ(out->Connect(in, nullptr), c.result);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
}

// Within a list the first telling error is kept, so E_ACCESSDENIED beats the later E_HANDLE. If
// this pin's list can be read, its outcome replaces that of the peer's list: in
// TellingErrorThenNothingOwn the earlier E_ACCESSDENIED gives way to VFW_E_NO_ACCEPTABLE_TYPES. If
// it cannot be read, the peer's outcome remains, as in TellingErrorAndNoOwnList.
INSTANTIATE_TEST_SUITE_P(
    Searches, FailedSearch,
    testing::Values(
        SearchCase{"OnlyVagueRefusals", S_FALSE, E_FAIL, E_INVALIDARG, false, VFW_E_NO_ACCEPTABLE_TYPES},
        SearchCase{"TellingErrorThenNothingOwn", E_ACCESSDENIED, S_FALSE, S_FALSE, false, VFW_E_NO_ACCEPTABLE_TYPES},
        SearchCase{"TellingErrorAndNoOwnList", S_FALSE, E_ACCESSDENIED, S_FALSE, true, E_ACCESSDENIED},
        SearchCase{"FirstTellingErrorOfAListWins", E_ACCESSDENIED, E_HANDLE, S_FALSE, true, E_ACCESSDENIED},
        SearchCase{"OwnListsTellingError", S_FALSE, S_FALSE, E_HANDLE, false, E_HANDLE}),
    CaseName());

// A peer that takes the type but fails its own side of the connection: the vague
// codes say nothing, every other code is the result of the search.
struct PeerFailureCase {
    HRESULT failure;
    HRESULT result;
};

class PeerFailure : public PinTest, public testing::WithParamInterface<PeerFailureCase> {};

TEST_P(PeerFailure, IsTheSearchResultUnlessItSaysNothing) {
    in->proposed = {PcmType()};
    in->otherTypes = S_OK;
    // The type passes on both sides and the failure comes only when the peer finishes, so the code
    // reaches this pin as the result of ReceiveConnection.
    in->finishResult = GetParam().failure;
    out->otherTypes = S_OK;
    // Without a readable list of its own, this pin has nothing to replace the outcome of the
    // peer's list with, and the failure under test stays visible.
    out->enumResult = E_OUTOFMEMORY;
    EXPECT_EQ(out->Connect(in, nullptr), GetParam().result);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
}

// Three vague codes end as the general search result, while E_ACCESSDENIED comes through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Failures, PeerFailure,
                         testing::Values(PeerFailureCase{E_FAIL, VFW_E_NO_ACCEPTABLE_TYPES},
                                         PeerFailureCase{E_INVALIDARG, VFW_E_NO_ACCEPTABLE_TYPES},
                                         PeerFailureCase{VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ACCEPTABLE_TYPES},
                                         PeerFailureCase{E_ACCESSDENIED, E_ACCESSDENIED}));

TEST_F(PinTest, ConnectRefusesAConnectedPinAndAFilterThatIsNotStopped) {
    const CMediaTypeRecord type = PcmType();
    out->otherTypes = S_OK;
    in->otherTypes = S_OK;
    ASSERT_EQ(out->Connect(in, &type), S_OK);
    TestPin* other = sink->AddPin(L"Other", PINDIR_INPUT);
    EXPECT_EQ(out->Connect(other, &type), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(in->ReceiveConnection(out, &type), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(out->Peer.get(), static_cast<IPin*>(in));
    // The refused second attempt must not run the rollback, which would release the resources of
    // the connection that is still in use.
    EXPECT_EQ(out->releaseCalls, 0);

    // Only the source runs at first, so Disconnect and Connect are refused on account of the
    // calling pin's own filter.
    ASSERT_EQ(holdSource->Run(0), S_OK);
    EXPECT_EQ(out->Disconnect(), VFW_E_NOT_STOPPED);
    TestPin* spare = source->AddPin(L"Spare", PINDIR_OUTPUT);
    EXPECT_EQ(spare->Connect(other, &type), VFW_E_NOT_STOPPED);
    // Paused counts as not stopped too. Here it is the receiving pin's filter that makes
    // ReceiveConnection refuse.
    ASSERT_EQ(holdSink->Pause(), S_OK);
    EXPECT_EQ(other->ReceiveConnection(spare, &type), VFW_E_NOT_STOPPED);
    EXPECT_FALSE(spare->IsConnected());
    EXPECT_FALSE(other->IsConnected());

    // Both filters have to be stopped again, or DisconnectBoth would fail and leave references for
    // TearDown to find.
    ASSERT_EQ(holdSource->Stop(), S_OK);
    ASSERT_EQ(holdSink->Stop(), S_OK);
    DisconnectBoth();
    EXPECT_EQ(out->Connect(nullptr, &type), E_POINTER);
}

TEST_F(PinTest, PinsOfTheSameDirectionDoNotConnect) {
    TestPin* otherOut = sink->AddPin(L"OtherOut", PINDIR_OUTPUT);
    const CMediaTypeRecord type = PcmType();
    out->otherTypes = S_OK;
    otherOut->otherTypes = S_OK;
    EXPECT_EQ(out->Connect(otherOut, &type), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(otherOut->ReceiveConnection(out, &type), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(otherOut->IsConnected());
    // The one release comes from the direct ReceiveConnection call. Connect noticed the equal
    // directions itself and did not get as far as the other pin.
    EXPECT_EQ(otherOut->releaseCalls, 1);
}

TEST_F(PinTest, AFailedFinishAfterThePeerAcceptedDisconnectsThePeer) {
    const CMediaTypeRecord type = PcmType();
    out->otherTypes = S_OK;
    in->otherTypes = S_OK;
    // This pin finishes after the peer has accepted, so at the moment of failure the peer already
    // considers itself connected. Leaving it alone would strand it with a reference to this pin.
    out->finishResult = E_OUTOFMEMORY;
    EXPECT_EQ(out->Connect(in, &type), E_OUTOFMEMORY);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
    // The peer's Disconnect released its side.
    EXPECT_EQ(in->releaseCalls, 1);
    EXPECT_EQ(out->releaseCalls, 2);
}

TEST_F(PinTest, AFinishThatSucceedsWithAnotherCodeEndsTheSearchConnected) {
    out->proposed = {PcmType(1), PcmType(2)};
    out->otherTypes = S_OK;
    in->otherTypes = S_OK;
    // S_FALSE from finishing still counts as success. Connect turns it into S_OK and stops at the
    // first type; going on to the second would mean connecting a pin that is already connected.
    out->finishResult = S_FALSE;
    EXPECT_EQ(out->Connect(in, nullptr), S_OK);
    EXPECT_EQ(out->tested.size(), 1u);
    EXPECT_EQ(in->tested.size(), 1u);
    EXPECT_TRUE(in->ConnectionType == PcmType(1));
    DisconnectBoth();
}

TEST_F(PinTest, ReceiveConnectionChecksItsArgumentsAndRollsBack) {
    const CMediaTypeRecord type = PcmType();
    EXPECT_EQ(in->ReceiveConnection(nullptr, &type), E_POINTER);
    EXPECT_EQ(in->ReceiveConnection(out, nullptr), E_POINTER);

    in->otherTypes = E_INVALIDARG;
    EXPECT_EQ(in->ReceiveConnection(out, &type), VFW_E_TYPE_NOT_ACCEPTED);
    // One release in total, so the two calls refused for null pointers did not roll anything back.
    EXPECT_EQ(in->releaseCalls, 1);
    in->otherTypes = S_OK;
    in->finishResult = E_ACCESSDENIED;
    // A failure to finish keeps its own code, while the vague E_INVALIDARG from the type test was
    // mapped above. Each failed attempt adds one release.
    EXPECT_EQ(in->ReceiveConnection(out, &type), E_ACCESSDENIED);
    EXPECT_EQ(in->releaseCalls, 2);
    EXPECT_FALSE(in->IsConnected());
    // The rollback has also given back any reference taken on the connecting pin.
    EXPECT_EQ(source->References(), 1);
}

TEST_F(PinTest, DisconnectOfAnUnconnectedPinIsFalseAndAFailedReleaseKeepsTheConnection) {
    EXPECT_EQ(out->Disconnect(), S_FALSE);
    EXPECT_EQ(out->releaseCalls, 0);

    const CMediaTypeRecord type = PcmType();
    out->otherTypes = S_OK;
    in->otherTypes = S_OK;
    ASSERT_EQ(out->Connect(in, &type), S_OK);
    // The release step runs before the peer is let go. If it fails, the pin stays connected and
    // Disconnect can be called again, as happens below.
    out->releaseResult = E_UNEXPECTED;
    EXPECT_EQ(out->Disconnect(), E_UNEXPECTED);
    EXPECT_TRUE(out->IsConnected());
    out->releaseResult = S_OK;
    DisconnectBoth();
}

// ---------------------------------------------------------------------------------
// Peers that misbehave on purpose.

TEST_F(PinTest, APeerThatFailsQueryDirectionIsNotRefused) {
    FakePeerPin peer;
    // The fake writes no direction when it fails, so there is nothing to compare. The pin goes on
    // and leaves the decision to the peer's ReceiveConnection.
    peer.directionResult = E_FAIL;
    const CMediaTypeRecord type = PcmType();
    out->otherTypes = S_OK;
    ASSERT_EQ(out->Connect(&peer, &type), S_OK);
    EXPECT_EQ(peer.receiveCalls, 1);
    // The pin holds one reference on its peer. It must be gone again before the fake, a stack
    // object, leaves scope.
    EXPECT_EQ(peer.refCount, 2);
    EXPECT_EQ(out->Disconnect(), S_OK);
    EXPECT_EQ(peer.refCount, 1);
}

TEST_F(PinTest, APeerThatRefusesTheConnectionLeavesThePinUnconnected) {
    FakePeerPin peer;
    peer.receiveResult = E_ACCESSDENIED;
    const CMediaTypeRecord type = PcmType();
    out->otherTypes = S_OK;
    EXPECT_EQ(out->Connect(&peer, &type), E_ACCESSDENIED);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_EQ(peer.refCount, 1);
    // A peer that refused was not connected, so it gets no Disconnect. This differs from a failure
    // after the peer has accepted.
    EXPECT_EQ(peer.disconnectCalls, 0);
    EXPECT_EQ(out->releaseCalls, 2);
}

TEST_F(PinTest, APeerTypeListThatFailsResetGivesItsError) {
    FakePeerPin peer;
    peer.resetResult = E_ACCESSDENIED;
    // With this pin's own list failing as well, the error of the peer's list is what remains to
    // report.
    out->enumResult = E_FAIL;
    EXPECT_EQ(out->Connect(&peer, nullptr), E_ACCESSDENIED);
    // The list object must be released even when its Reset fails.
    EXPECT_EQ(peer.liveTypeLists, 0);

    // Its error gives way to this pin's list, which finds nothing acceptable.
    out->enumResult = S_OK;
    out->proposed = {PcmType()};
    EXPECT_EQ(out->Connect(&peer, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(peer.receiveCalls, 0);
}

TEST_F(PinTest, APeerTypeListThatClaimsATypeWithoutOneEndsItsPass) {
    FakePeerPin peer;
    // The list reports success but hands over no type. The pin must end that pass without using
    // the null pointer, and then connects with its own type.
    peer.claimsTypeWithoutOne = true;
    const CMediaTypeRecord mine = PcmType();
    out->proposed = {mine};
    out->Accept(mine);
    ASSERT_EQ(out->Connect(&peer, nullptr), S_OK);
    EXPECT_EQ(peer.liveTypeLists, 0);
    EXPECT_TRUE(out->ConnectionType == mine);
    EXPECT_EQ(out->Disconnect(), S_OK);
    EXPECT_EQ(peer.refCount, 1);
}

// ---------------------------------------------------------------------------------
// The platform's sample grabber as the receiving pin.

class SampleGrabberTest : public PinTest {
protected:
    // A failed assertion in SetUp keeps the test body from running, while TearDown still runs and
    // must cope with empty pointers.
    void SetUp() override {
        PinTest::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   grabber.put_void()),
                  S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(grabber->EnumPins(pins.put()), S_OK);
        for (ComPtr<IPin> pin; pins->Next(1, pin.put(), nullptr) == S_OK;) {
            // Preset to output, so a pin that fails to give its direction is not mistaken for the
            // input pin.
            PIN_DIRECTION direction = PINDIR_OUTPUT;
            pin->QueryDirection(&direction);
            if (direction == PINDIR_INPUT) grabberIn = pin;
        }
        ASSERT_TRUE(grabberIn);
    }
    void TearDown() override {
        // The grabber's pin and filter are let go before the base fixture does its counting.
        grabberIn.reset();
        grabber.reset();
        PinTest::TearDown();
    }

    ComPtr<IBaseFilter> grabber;
    ComPtr<IPin> grabberIn;
};

TEST_F(SampleGrabberTest, ConnectsWithTheAudioTypeItWasToldToTake) {
    ComPtr<ISampleGrabber> control;
    ASSERT_EQ(grabber.query(IID_ISampleGrabber, &control), S_OK);
    CMediaTypeRecord audio;
    audio.majortype = MEDIATYPE_Audio;
    audio.subtype = MEDIASUBTYPE_PCM;
    // Restricts the grabber to PCM audio. The format type stays null in the request.
    ASSERT_EQ(control->SetMediaType(&audio), S_OK);

    // The grabber lists no types of its own, so this pin's list decides; the grabber
    // refuses the video type that comes first.
    const CMediaTypeRecord pcm = PcmType();
    out->proposed = {VideoType(), pcm};
    out->otherTypes = S_OK;
    ASSERT_EQ(out->Connect(grabberIn.get(), nullptr), S_OK);
    // The video type passed this pin's own test and was refused by the grabber, so the search
    // moved on to the PCM type: two tests in all.
    EXPECT_EQ(out->tested.size(), 2u);
    EXPECT_EQ(out->Peer.get(), grabberIn.get());
    EXPECT_TRUE(out->ConnectionType == pcm);
    // The grabber holds this pin, that is, its filter.
    EXPECT_EQ(source->References(), 2);

    ComPtr<IPin> grabberPeer;
    ASSERT_EQ(grabberIn->ConnectedTo(grabberPeer.put()), S_OK);
    EXPECT_EQ(grabberPeer.get(), static_cast<IPin*>(out));
    // ConnectedTo added a reference to this pin's filter, and it has to go before the final count
    // of 1 is checked.
    grabberPeer.reset();
    CMediaTypeRecord agreed;
    ResetMediaType(&agreed);
    ASSERT_EQ(grabberIn->ConnectionMediaType(&agreed), S_OK);
    EXPECT_TRUE(agreed == pcm);

    // The grabber's side goes first and drops its hold on this pin. That takes the source filter
    // from 2 references back to 1, and this pin's own Disconnect then lets go of the grabber.
    EXPECT_EQ(grabberIn->Disconnect(), S_OK);
    EXPECT_EQ(out->Disconnect(), S_OK);
    EXPECT_EQ(source->References(), 1);
}

TEST_F(SampleGrabberTest, TheGrabbersInputPinIsRefusedAsAPeerOfAnInputPin) {
    const CMediaTypeRecord pcm = PcmType();
    in->otherTypes = S_OK;
    // The grabber does report its direction, so two input pins are refused, unlike a peer whose
    // QueryDirection fails.
    EXPECT_EQ(in->Connect(grabberIn.get(), &pcm), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(in->IsConnected());
}

}  // namespace
