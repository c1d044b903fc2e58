/*
 * Checks how an object built on CRefObject counts references, answers queries and is destroyed,
 * both alone and inside an outer object. TwoFacedObject has two layers: the Inner methods work on
 * the object's own count, while the IUnknown methods of its exposed interfaces go to its owner.
 * Alone, the object is its own owner and both layers move one count; aggregated, they move two. A
 * DestructionProbe carries the results out, since the object itself is gone once its last
 * reference is released.
 */
#include "LeakCheck.h"
#include "ObjectCore.h"
#include "OuterObject.h"

#include "MediaGraphHost.h"

#include <gtest/gtest.h>

namespace {

// What a test object reports about its destruction; it outlives the object.
struct DestructionProbe {
    int destructions = 0;
    bool touchCount = false;
    // The counts returned by the AddRef and then the Release made inside the destructor, filled
    // when touchCount is set.
    ULONG countsSeen[2] = {};
};

// A counted object with two exposed interfaces. It reports its destruction, and can
// take and drop a reference while it is being destroyed.
class TwoFacedObject : public CRefObject, public IPersist, public IAMovieSetup {
public:
    TwoFacedObject(IUnknown* outer, DestructionProbe* probe) : CRefObject(outer), probe_(probe) {}
    ~TwoFacedObject() override {
        // The pair must balance. It stands in for cleanup code that briefly takes a reference to
        // the object while the object is going away.
        if (probe_->touchCount) {
            probe_->countsSeen[0] = InnerAddRef();
            probe_->countsSeen[1] = InnerRelease();
        }
        ++probe_->destructions;
    }

    // Both interfaces bring their own IUnknown base, so the cast decides which pointer is handed
    // out. Everything else, IUnknown included, goes to the base class, which answers IUnknown with
    // the inner identity and not with one of the exposed interfaces.
    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IPersist) return HandOutInterface(static_cast<IPersist*>(this), out);
        if (iid == IID_IAMovieSetup) return HandOutInterface(static_cast<IAMovieSetup*>(this), out);
        return CRefObject::InnerQueryInterface(iid, out);
    }

    FORWARD_IUNKNOWN_TO_OWNER()

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
        *id = GUID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Register() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Unregister() override { return S_OK; }

    LONG References() const { return RefCount; }
    IUnknown* OwnerUnknown() const { return Owner; }

private:
    DestructionProbe* probe_;
};

class ObjectCore : public LeakCheckedTest {
protected:
    // A stand-alone object with the first reference taken, as its creator takes it.
    static TwoFacedObject* NewHeldObject(DestructionProbe* probe) {
        auto* object = new TwoFacedObject(nullptr, probe);
        // A new object has a count of 0. Without this reference, the first query and release in a
        // test would take the count to 1 and back to 0 and destroy the object too early.
        object->InnerAddRef();
        return object;
    }
};

TEST_F(ObjectCore, CountedObjectCountsWhileItLives) {
    // The count is shared by all counted objects, so the tests compare it with its value at the
    // start and do not expect an absolute number.
    const LONG before = ActiveObjectCount;
    {
        CCountedObject object;
        EXPECT_EQ(ActiveObjectCount, before + 1);
    }
    EXPECT_EQ(ActiveObjectCount, before);
}

TEST_F(ObjectCore, StandAloneObjectLivesFromFirstReferenceToLastRelease) {
    const LONG before = ActiveObjectCount;
    DestructionProbe probe;
    auto* object = new TwoFacedObject(nullptr, &probe);
    EXPECT_EQ(ActiveObjectCount, before + 1);
    EXPECT_EQ(object->References(), 0);
    // A null outer object makes the new object its own owner.
    EXPECT_EQ(object->OwnerUnknown(), object->InnerUnknown());

    EXPECT_EQ(object->InnerAddRef(), 1u);
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_EQ(probe.destructions, 1);
    EXPECT_EQ(ActiveObjectCount, before);
}

TEST_F(ObjectCore, ExposedInterfacesOfAStandAloneObjectCountOnTheObject) {
    DestructionProbe probe;
    TwoFacedObject* object = NewHeldObject(&probe);

    IPersist* persist = nullptr;
    ASSERT_EQ(object->InnerQueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(persist, static_cast<IPersist*>(object));
    EXPECT_EQ(object->References(), 2);

    IAMovieSetup* setup = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)), S_OK);
    // One count serves all pointers: 1 from the creator, 2 with persist, 3 with setup, 4 with this
    // AddRef. The three releases lead back to 1, whichever interface they go through, and the
    // creator's release ends the object.
    EXPECT_EQ(persist->AddRef(), 4u);
    EXPECT_EQ(setup->Release(), 3u);
    EXPECT_EQ(persist->Release(), 2u);
    EXPECT_EQ(persist->Release(), 1u);
    EXPECT_EQ(probe.destructions, 0);
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_EQ(probe.destructions, 1);
}

TEST_F(ObjectCore, EveryInterfaceGivesTheSameIdentity) {
    DestructionProbe probe;
    TwoFacedObject* object = NewHeldObject(&probe);

    IUnknown* fromPersist = nullptr;
    IUnknown* fromSetup = nullptr;
    // The casts choose which interface receives the query. COM clients compare IUnknown pointers
    // to tell whether two interfaces belong to one object, so both answers must be the same
    // pointer.
    ASSERT_EQ(static_cast<IPersist*>(object)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromPersist)), S_OK);
    ASSERT_EQ(static_cast<IAMovieSetup*>(object)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSetup)), S_OK);
    EXPECT_EQ(fromPersist, object->InnerUnknown());
    EXPECT_EQ(fromSetup, object->InnerUnknown());
    EXPECT_EQ(object->References(), 3);
    fromPersist->Release();
    fromSetup->Release();
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_EQ(probe.destructions, 1);
}

TEST_F(ObjectCore, RefusedQueriesTouchNoCount) {
    DestructionProbe probe;
    TwoFacedObject* object = NewHeldObject(&probe);

    EXPECT_EQ(object->InnerQueryInterface(IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(object->InnerQueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Starts non-null, so that the check below shows that a refused query clears the output.
    void* out = object;
    EXPECT_EQ(object->InnerQueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->References(), 1);
    object->InnerRelease();
    EXPECT_EQ(probe.destructions, 1);
}

TEST_F(ObjectCore, AReferenceTakenDuringDestructionDoesNotDestroyAgain) {
    DestructionProbe probe;
    probe.touchCount = true;
    TwoFacedObject* object = NewHeldObject(&probe);
    EXPECT_EQ(object->InnerRelease(), 0u);
    EXPECT_EQ(probe.destructions, 1);
    // The destructor runs with the count at 1, not 0, so the pair inside it gives 2 and then 1.
    // From 0 the inner release would reach 0 again and start a second destruction.
    EXPECT_EQ(probe.countsSeen[0], 2u);
    EXPECT_EQ(probe.countsSeen[1], 1u);
}

TEST_F(ObjectCore, AggregatedObjectPassesExposedCallsToTheOuterObject) {
    // Must be declared before the outer object. Locals are destroyed in reverse order, and the
    // outer object's destructor releases the inner one, which then writes to the probe.
    DestructionProbe probe;
    OuterObject outer;
    auto* inner = new TwoFacedObject(&outer, &probe);
    EXPECT_EQ(inner->OwnerUnknown(), &outer);

    // The outer object asks for the inner identity and keeps it.
    IUnknown* innerUnknown = nullptr;
    ASSERT_EQ(inner->InnerQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerUnknown)), S_OK);
    EXPECT_EQ(innerUnknown, inner->InnerUnknown());
    // Aggregate adds no reference: the outer object takes over the one that the query above added,
    // and the inner count stays at 1.
    outer.Aggregate(innerUnknown);
    EXPECT_EQ(inner->References(), 1);

    IPersist* persist = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(outer.refCount, 2);
    EXPECT_EQ(inner->References(), 1);

    IUnknown* identity = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    // The outer count is 1 at the start, 2 with persist, 3 with identity and 4 here. The inner
    // count stays at 1 all the while, because it stands just for the outer object's hold.
    EXPECT_EQ(persist->AddRef(), 4u);
    EXPECT_EQ(persist->Release(), 3u);
    identity->Release();
    persist->Release();
    EXPECT_EQ(outer.refCount, 1);
    EXPECT_EQ(inner->References(), 1);
    EXPECT_EQ(probe.destructions, 0);
    // The outer object's destruction releases the inner one.
}

TEST_F(ObjectCore, HandOutInterfaceAddsTheReferenceThroughTheInterface) {
    DestructionProbe probe;
    OuterObject outer;
    auto* inner = new TwoFacedObject(&outer, &probe);
    outer.Aggregate(inner->InnerUnknown());
    // Supplies the reference that the outer object gives back when it is destroyed.
    inner->InnerAddRef();

    void* out = nullptr;
    EXPECT_EQ(HandOutInterface(static_cast<IPersist*>(inner), nullptr), E_POINTER);
    EXPECT_EQ(HandOutInterface(static_cast<IPersist*>(inner), &out), S_OK);
    EXPECT_EQ(out, static_cast<IPersist*>(inner));
    // The same helper counts in two places. Through IPersist the reference lands on the outer
    // object, 1 to 2; through the inner identity below it lands on the object itself, also 1 to 2.
    EXPECT_EQ(outer.refCount, 2);
    EXPECT_EQ(HandOutInterface(inner->InnerUnknown(), &out), S_OK);
    EXPECT_EQ(out, inner->InnerUnknown());
    EXPECT_EQ(inner->References(), 2);

    // The second call overwrote out, so each reference is returned through the pointer that it was
    // counted on.
    static_cast<IPersist*>(inner)->Release();
    inner->InnerRelease();
}

}  // namespace
