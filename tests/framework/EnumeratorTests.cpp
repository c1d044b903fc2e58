/*
 * Checks the pointer list and the two enumerators, for pins and for media types, against a
 * scripted filter whose pins, proposed types and version numbers the tests change directly. The
 * fixtures build on one another: the base makes a filter with one output pin, and the derived ones
 * add two more pins or two proposed types. Take helpers turn each Next call into a list that can
 * be compared, and release or free what came out. Reference counts show who keeps the filter
 * alive, and version changes show how an enumerator falls out of step and recovers.
 */
#include "ComPtr.h"
#include "LeakCheck.h"
#include "PointerList.h"
#include "TestFilter.h"
#include "TestMediaTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frees the media types that an enumerator handed out.
void FreeTypes(AM_MEDIA_TYPE** types, ULONG count) {
    // Only the types are freed; the array of pointers stays the caller's.
    for (ULONG i = 0; i < count; ++i) DestroyMediaType(types[i]);
}

// ---------------------------------------------------------------------------------
// CPointerList

TEST(PointerList, AppendsLocatesAndRemovesInOrder) {
    // Only the addresses matter: the list is searched by pointer, and the values are never read.
    int a = 0, b = 0, c = 0;
    CPointerList list;
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.First(), nullptr);
    ASSERT_NE(list.Append(&a), nullptr);
    CPointerList::Node* middle = list.Append(&b);
    ASSERT_NE(list.Append(&c), nullptr);
    EXPECT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Locate(&b), middle);
    // An address that was never appended, here that of the list itself, yields null.
    EXPECT_EQ(list.Locate(&list), nullptr);

    list.Remove(middle);
    EXPECT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Locate(&b), nullptr);
    EXPECT_EQ(list.First()->Pointer, &a);
    EXPECT_EQ(list.First()->Next->Pointer, &c);
    // Removing the middle node must join its neighbours in both directions, so the back link is
    // checked as well as the forward one.
    EXPECT_EQ(list.First()->Next->Previous, list.First());

    list.Remove(list.First());
    // Removing the first and then the last node empties the list from both ends. The Append that
    // follows would go wrong if either end still pointed at a removed node.
    list.Remove(list.Locate(&c));
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.First(), nullptr);
    ASSERT_NE(list.Append(&a), nullptr);
    EXPECT_EQ(list.First()->Pointer, &a);
}

TEST(PointerList, AppendAllCopiesAnotherListAfterItsOwn) {
    int a = 0, b = 0, c = 0;
    CPointerList source;
    source.Append(&b);
    source.Append(&c);
    CPointerList list;
    list.Append(&a);
    // The source's entries go behind the list's own, giving a, b, c, and the source keeps its two.
    EXPECT_TRUE(list.AppendAll(source));
    ASSERT_EQ(list.Size(), 3);
    std::vector<void*> seen;
    for (CPointerList::Node* node = list.First(); node != nullptr; node = node->Next) seen.push_back(node->Pointer);
    EXPECT_EQ(seen, (std::vector<void*>{&a, &b, &c}));
    EXPECT_EQ(source.Size(), 2);

    list.Clear();
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Locate(&a), nullptr);
}

// ---------------------------------------------------------------------------------
// Both enumerators over a filter whose first pin proposes one type.

class EnumeratorTest : public LeakCheckedTest {
protected:
    // filter and first are plain pointers that own nothing. They stay usable only while hold, an
    // enumerator or a pin reference keeps the filter alive.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        filter = new TestFilter();
        hold = ComPtr<IBaseFilter>(filter);
        first = filter->AddPin(L"First", PINDIR_OUTPUT);
    }
    void TearDown() override {
        // The fixture's own reference goes before the base class's TearDown runs, so that the
        // filter is not still held by the test itself at that point.
        hold.reset();
        LeakCheckedTest::TearDown();
    }

    ComPtr<IEnumPins> PinList() {
        ComPtr<IEnumPins> pins;
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(filter->EnumPins(pins.put()), S_OK);
        return pins;
    }
    ComPtr<IEnumMediaTypes> TypeList(TestPin* pin) {
        ComPtr<IEnumMediaTypes> types;
        EXPECT_EQ(pin->EnumMediaTypes(types.put()), S_OK);
        return types;
    }

    TestFilter* filter = nullptr;
    ComPtr<IBaseFilter> hold;
    TestPin* first = nullptr;
};

// What Next answers for a count wanted, with or without an out-count, from a fresh
// enumerator over one item.
struct NextCase {
    ULONG wanted;
    bool withCount;
    // The two enumerators have separate results because they differ on a request for nothing: pins
    // answer S_FALSE, media types S_OK.
    HRESULT pinResult;
    HRESULT typeResult;
    // Compared only when withCount is set; in the cases without a count the 0 has no effect.
    ULONG fetched;
};

class NextArguments : public EnumeratorTest, public testing::WithParamInterface<NextCase> {};

TEST_P(NextArguments, PinEnumerator) {
    const NextCase& c = GetParam();
    ComPtr<IEnumPins> pins = PinList();
    // Five slots fit the largest request in the table. A larger wanted needs a larger array here
    // and in the media type test.
    IPin* got[5] = {};
    // A value that no case expects, so a count left unwritten shows up as a failure.
    ULONG fetched = 77;
    EXPECT_EQ(pins->Next(c.wanted, got, c.withCount ? &fetched : nullptr), c.pinResult);
    if (c.withCount) {
        EXPECT_EQ(fetched, c.fetched);
    }
    // Slots that were not filled are still null, which lets one loop serve the refused and the
    // short requests too.
    for (IPin* pin : got) {
        if (pin == nullptr) continue;
        EXPECT_EQ(pin, static_cast<IPin*>(first));
        pin->Release();
    }
}

TEST_P(NextArguments, MediaTypeEnumerator) {
    const NextCase& c = GetParam();
    // Set before the enumerator is made, so that it starts out in step with a one-type list.
    first->proposed = {PcmType()};
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    AM_MEDIA_TYPE* got[5] = {};
    ULONG fetched = 77;
    EXPECT_EQ(types->Next(c.wanted, got, c.withCount ? &fetched : nullptr), c.typeResult);
    if (c.withCount) {
        EXPECT_EQ(fetched, c.fetched);
    }
    for (AM_MEDIA_TYPE* type : got) {
        if (type == nullptr) continue;
        EXPECT_TRUE(first->proposed[0] == *type);
        DestroyMediaType(type);
    }
}

// With one item there, asking for 5 gives S_FALSE and a count of 1. Asking for 2 without a count
// is E_INVALIDARG, since the caller could not learn how many came; asking for 1 without a count is
// allowed, as the result alone tells.
INSTANTIATE_TEST_SUITE_P(Enumerators, NextArguments,
                         testing::Values(NextCase{0, true, S_FALSE, S_OK, 0}, NextCase{1, true, S_OK, S_OK, 1},
                                         NextCase{5, true, S_FALSE, S_FALSE, 1},
                                         NextCase{2, false, E_INVALIDARG, E_INVALIDARG, 0},
                                         NextCase{1, false, S_OK, S_OK, 0}));

// The other arguments are valid in each call, so E_POINTER can come only from the null one.
TEST_F(EnumeratorTest, NullArgumentsAreRefused) {
    ComPtr<IEnumPins> pins = PinList();
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(types->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(pins->Clone(nullptr), E_POINTER);
    EXPECT_EQ(types->Clone(nullptr), E_POINTER);
    EXPECT_EQ(pins->QueryInterface(IID_IEnumPins, nullptr), E_POINTER);
    EXPECT_EQ(types->QueryInterface(IID_IEnumMediaTypes, nullptr), E_POINTER);
    EXPECT_EQ(filter->EnumPins(nullptr), E_POINTER);
    EXPECT_EQ(first->EnumMediaTypes(nullptr), E_POINTER);
}

TEST_F(EnumeratorTest, EnumeratorsAnswerTheirOwnInterfaceAndIUnknownOnly) {
    ComPtr<IEnumPins> pins = PinList();
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    struct Query {
        IUnknown* object;
        REFIID own;
    };
    for (const Query& q : {Query{pins.get(), IID_IEnumPins}, Query{types.get(), IID_IEnumMediaTypes}}) {
        ComPtr<IUnknown> own;
        ComPtr<IUnknown> identity;
        ASSERT_EQ(q.object->QueryInterface(q.own, own.put_void()), S_OK);
        ASSERT_EQ(q.object->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
        EXPECT_EQ(own.get(), q.object);
        EXPECT_EQ(identity.get(), q.object);
        // One reference each from the enumerator's own ComPtr, own and identity.
        EXPECT_EQ(RefCountOf(q.object), 3u);
        // Starts out non-null so that the check below proves that a refused query clears the
        // pointer.
        void* other = q.object;
        EXPECT_EQ(q.object->QueryInterface(IID_IPin, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
    }
}

TEST_F(EnumeratorTest, EnumeratorsKeepTheFilterAliveButAreNotLiveObjects) {
    const LONG withFilter = ActiveObjectCount;
    ComPtr<IEnumPins> pins = PinList();
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    EXPECT_EQ(ActiveObjectCount, withFilter);
    // One reference from hold and one from each enumerator; the clone below adds a fourth.
    EXPECT_EQ(filter->References(), 3);
    ComPtr<IEnumPins> pinsClone;
    ASSERT_EQ(pins->Clone(pinsClone.put()), S_OK);
    EXPECT_EQ(filter->References(), 4);

    // From here the media type enumerator alone keeps the filter alive, and with it the plain
    // filter pointer used below.
    hold.reset();
    pins.reset();
    pinsClone.reset();
    EXPECT_EQ(ActiveObjectCount, withFilter);
    EXPECT_EQ(filter->References(), 1);
    // The last reference goes with the media-type enumerator, and the filter with it.
    types.reset();
    // The fixture made one filter with one pin, and the count falls by two when the filter goes.
    EXPECT_EQ(ActiveObjectCount, withFilter - 2);
}

// ---------------------------------------------------------------------------------
// CPinEnumerator over three pins.

class PinEnumeratorTest : public EnumeratorTest {
protected:
    void SetUp() override {
        EnumeratorTest::SetUp();
        second = filter->AddPin(L"Second", PINDIR_OUTPUT);
        third = filter->AddPin(L"Third", PINDIR_INPUT);
    }

    // Takes up to three pins, releases them and gives them back in order.
    std::vector<CPinCore*> Take(IEnumPins* pins, ULONG wanted, HRESULT expected) {
        // Room for three, so wanted must not exceed 3. The pins given back are already released
        // and serve for comparison; the filter must still be alive if they are used.
        IPin* got[3] = {};
        ULONG fetched = 0;
        EXPECT_EQ(pins->Next(wanted, got, &fetched), expected);
        std::vector<CPinCore*> taken;
        for (ULONG i = 0; i < fetched; ++i) {
            taken.push_back(static_cast<CPinCore*>(got[i]));
            got[i]->Release();
        }
        return taken;
    }

    TestPin* second = nullptr;
    TestPin* third = nullptr;
};

TEST_F(PinEnumeratorTest, NextHandsOutEachPinWithAReference) {
    ComPtr<IEnumPins> pins = PinList();
    IPin* got[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(pins->Next(3, got, &fetched), S_OK);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(got[0], static_cast<IPin*>(first));
    EXPECT_EQ(got[1], static_cast<IPin*>(second));
    EXPECT_EQ(got[2], static_cast<IPin*>(third));
    // A reference on a pin counts on its filter: hold, the enumerator and three pins make 5, and
    // releasing the pins leaves 2.
    EXPECT_EQ(filter->References(), 5);
    for (IPin* pin : got) pin->Release();
    EXPECT_EQ(filter->References(), 2);
    EXPECT_EQ(Take(pins.get(), 1, S_FALSE), std::vector<CPinCore*>{});
}

TEST_F(PinEnumeratorTest, SkipStopsAtTheEnd) {
    ComPtr<IEnumPins> pins = PinList();
    EXPECT_EQ(pins->Skip(2), S_OK);
    // From position 2 of 3 only one pin is left, so a skip of two fails and moves nothing: the
    // Take that follows still gets third.
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    EXPECT_EQ(Take(pins.get(), 3, S_FALSE), std::vector<CPinCore*>{third});
    EXPECT_EQ(pins->Skip(0), S_OK);
    EXPECT_EQ(pins->Skip(1), S_FALSE);
    EXPECT_EQ(pins->Reset(), S_OK);
    // Skipping exactly to the end succeeds; S_FALSE is for going beyond it.
    EXPECT_EQ(pins->Skip(3), S_OK);
    EXPECT_EQ(Take(pins.get(), 1, S_FALSE), std::vector<CPinCore*>{});
}

TEST_F(PinEnumeratorTest, CloneContinuesFromItsSourceAndRemembersWhatItHandedOut) {
    ComPtr<IEnumPins> pins = PinList();
    EXPECT_EQ(Take(pins.get(), 1, S_OK), std::vector<CPinCore*>{first});
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.put()), S_OK);
    EXPECT_EQ(Take(clone.get(), 1, S_OK), std::vector<CPinCore*>{second});
    // The source is unmoved by its clone.
    EXPECT_EQ(Take(pins.get(), 1, S_OK), std::vector<CPinCore*>{second});

    // After a change of the pin set the clone starts over, without the pins it and
    // its source had handed out.
    ++filter->PinVersion;
    // The restart passes over first, which the source handed out before the cloning, and second,
    // which the clone handed out itself. One pin is left of the three wanted, hence S_FALSE.
    EXPECT_EQ(Take(clone.get(), 3, S_FALSE), std::vector<CPinCore*>{third});
}

TEST_F(PinEnumeratorTest, AChangedPinSetRestartsNextButStopsSkipAndCloneUntilReset) {
    ComPtr<IEnumPins> pins = PinList();
    EXPECT_EQ(Take(pins.get(), 1, S_OK), std::vector<CPinCore*>{first});
    filter->RemovePin(1);

    // Filled with a live pointer to show that a failed Clone sets it to null. It carries no
    // reference, so nothing is lost.
    IEnumPins* out = pins.get();
    EXPECT_EQ(pins->Clone(&out), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    // Next starts over on the changed set of first and third and leaves out first, which it had
    // already given.
    EXPECT_EQ(Take(pins.get(), 3, S_FALSE), std::vector<CPinCore*>{third});
    // Next took the new version on.
    EXPECT_EQ(pins->Skip(0), S_OK);

    ++filter->PinVersion;
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    // Skip passed first, and third comes out again although it was handed out before: Reset starts
    // a fresh round.
    EXPECT_EQ(Take(pins.get(), 3, S_FALSE), std::vector<CPinCore*>{third});
}

TEST_F(PinEnumeratorTest, APinSetThatShrinksUnannouncedGivesBackWhatTheCallTook) {
    ComPtr<IEnumPins> pins = PinList();
    // The filter drops its last pin without a new version, as a faulty filter would.
    filter->pins.pop_back();

    IPin* got[3] = {};
    ULONG fetched = 77;
    // Next gets first and second, then finds no third pin. It must release those two and report 0,
    // or the caller would have references it knows nothing of; the filter's count of 2 shows that
    // they were released.
    EXPECT_EQ(pins->Next(3, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(got[1], nullptr);
    EXPECT_EQ(filter->References(), 2);

    // The pins given back count as never handed out.
    filter->pins.push_back(third);
    // The new version makes Next start over and leave out pins it remembers. Had first and second
    // stayed remembered, only third would come out.
    ++filter->PinVersion;
    EXPECT_EQ(Take(pins.get(), 3, S_OK), (std::vector<CPinCore*>{first, second, third}));
}

// ---------------------------------------------------------------------------------
// CMediaTypeEnumerator over two types.

class MediaTypeEnumeratorTest : public EnumeratorTest {
protected:
    void SetUp() override {
        EnumeratorTest::SetUp();
        // Different channel counts, 2 and then 1, let the tests tell the types and their order
        // apart by one number.
        first->proposed = {PcmType(2), PcmType(1)};
    }

    // The channel counts of the next types, which it frees.
    std::vector<WORD> Take(IEnumMediaTypes* types, ULONG wanted, HRESULT expected) {
        AM_MEDIA_TYPE* got[3] = {};
        ULONG fetched = 0;
        EXPECT_EQ(types->Next(wanted, got, &fetched), expected);
        std::vector<WORD> channels;
        // The format block is read before FreeTypes, since the types must not be used after that.
        for (ULONG i = 0; i < fetched; ++i) channels.push_back(reinterpret_cast<WAVEFORMATEX*>(got[i]->pbFormat)->nChannels);
        FreeTypes(got, fetched);
        return channels;
    }
};

TEST_F(MediaTypeEnumeratorTest, NextHandsOutIndependentCopies) {
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    AM_MEDIA_TYPE* once[1] = {};
    AM_MEDIA_TYPE* again[1] = {};
    ASSERT_EQ(types->Next(1, once, nullptr), S_OK);
    ASSERT_EQ(types->Reset(), S_OK);
    ASSERT_EQ(types->Next(1, again, nullptr), S_OK);
    // Both the structure and its format block must be separate, because each caller destroys its
    // own. Destroying the first copy leaves the second and the pin's own type intact.
    ASSERT_NE(once[0], again[0]);
    ASSERT_NE(once[0]->pbFormat, again[0]->pbFormat);
    EXPECT_TRUE(first->proposed[0] == *once[0]);
    DestroyMediaType(once[0]);
    EXPECT_TRUE(first->proposed[0] == *again[0]);
    DestroyMediaType(again[0]);
    EXPECT_EQ(first->proposed[0].cbFormat, sizeof(WAVEFORMATEX));
    // The last Next after Reset left the position at 1, so only the mono type remains.
    EXPECT_EQ(Take(types.get(), 3, S_FALSE), std::vector<WORD>{1});
}

TEST_F(MediaTypeEnumeratorTest, SkipPastTheEndMovesThePositionAnyway) {
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    EXPECT_EQ(types->Skip(1), S_OK);
    EXPECT_EQ(Take(types.get(), 1, S_OK), std::vector<WORD>{1});
    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(2), S_OK);
    EXPECT_EQ(types->Skip(1), S_FALSE);
    EXPECT_EQ(types->Reset(), S_OK);
    // Unlike the pin enumerator, a skip too far still moves: three from the start of two types
    // gives S_FALSE and leaves nothing for the next Take. Had the position stayed at 0, the stereo
    // type would have come out.
    EXPECT_EQ(types->Skip(3), S_FALSE);
    EXPECT_EQ(Take(types.get(), 1, S_FALSE), std::vector<WORD>{});
    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(Take(types.get(), 2, S_OK), (std::vector<WORD>{2, 1}));
}

TEST_F(MediaTypeEnumeratorTest, CloneContinuesFromItsSource) {
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    EXPECT_EQ(Take(types.get(), 1, S_OK), std::vector<WORD>{2});
    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(types->Clone(clone.put()), S_OK);
    // The clone starts at position 1 as its source does, and running it to the end leaves the
    // source where it was.
    EXPECT_EQ(Take(clone.get(), 3, S_FALSE), std::vector<WORD>{1});
    EXPECT_EQ(Take(types.get(), 3, S_FALSE), std::vector<WORD>{1});
}

TEST_F(MediaTypeEnumeratorTest, AChangedTypeListStopsEverythingButResetAndAnEmptySkip) {
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    ++first->TypeVersion;

    AM_MEDIA_TYPE* got[1] = {};
    ULONG fetched = 77;
    EXPECT_EQ(types->Next(1, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    // The count is left untouched on this failure, whereas the pin enumerator sets it to 0 when it
    // falls out of step during a call.
    EXPECT_EQ(fetched, 77u);
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(types->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    // A skip of nothing succeeds even out of step, and Clone still fails after it, so it does not
    // take on the new version. Only Reset does so here.
    EXPECT_EQ(types->Skip(0), S_OK);
    IEnumMediaTypes* clone = types.get();
    EXPECT_EQ(types->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(clone, nullptr);

    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(Take(types.get(), 2, S_OK), (std::vector<WORD>{2, 1}));
}

TEST_F(MediaTypeEnumeratorTest, APinWithNoTypesGivesNone) {
    first->proposed.clear();
    // An empty list is no error: the enumerator is made as usual and is at its end from the start.
    ComPtr<IEnumMediaTypes> types = TypeList(first);
    EXPECT_EQ(Take(types.get(), 1, S_FALSE), std::vector<WORD>{});
    EXPECT_EQ(types->Skip(1), S_FALSE);
}

}  // namespace
