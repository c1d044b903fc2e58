#include "CaseName.h"
#include "ClassFactoryObject.h"
#include "ComPtr.h"
#include "ModuleEntry.h"
#include "UnitFactoryTable.h"

#include <gtest/gtest.h>

namespace {

const CLSID kUnlistedClass = {0x0badc1a5, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// Neither null nor a real object, so a test can tell an out parameter set to null from one that
// was left alone.
void* const kUntouched = reinterpret_cast<void*>(static_cast<UINT_PTR>(0x5EED));

// An aggregating outer object that counts the calls its inner object forwards to it.
class CountingOuter : public IUnknown {
public:
    // The starting reference stands for the test itself. Release only counts and frees nothing, so
    // the object can live on the stack.
    LONG References = 1;
    int Queries = 0;
    // Any interface id is answered with this object, so a test can recognise the outer object by
    // its address.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        ++Queries;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override { return --References; }
};

// A function that returns a value cannot use ASSERT, so a failure is noted here and the test goes
// on; CreateInstanceCases checks the pointer itself.
ComPtr<IClassFactory> FactoryFor(const CLSID& classId) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(classId, IID_IClassFactory, factory.put_void()), S_OK);
    return factory;
}

struct GetClassObjectCase {
    const char* Name;
    const CLSID* ClassId;
    const IID* Iid;
    HRESULT Expected;
};

class DllGetClassObjectCases : public testing::TestWithParam<GetClassObjectCase> {};

TEST_P(DllGetClassObjectCases, AnswersAsTheTableSays) {
    const GetClassObjectCase& c = GetParam();
    const LONG before = ActiveObjectCount;
    void* out = kUntouched;
    EXPECT_EQ(DllGetClassObject(*c.ClassId, *c.Iid, &out), c.Expected);
    if (FAILED(c.Expected)) {
        EXPECT_EQ(out, kUntouched);
        EXPECT_EQ(ActiveObjectCount, before);
        return;
    }
    // A factory with one reference, the caller's, that counts as a live object.
    auto* factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(ActiveObjectCount, before + 1);
    // The returned count shows how many references there were before: 2 after this call means that
    // the factory was handed out with 1.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    ComPtr<IClassFactory> asFactory;
    ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, asFactory.put_void()), S_OK);
    EXPECT_EQ(asFactory.get(), factory);
    // Gives back the reference from QueryInterface, so that the next Release is the last one and
    // returns 0.
    asFactory.reset();
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DllGetClassObjectCases,
    testing::Values(GetClassObjectCase{"ClassFactory", &CLSID_UnitFilter, &IID_IClassFactory, S_OK},
                    GetClassObjectCase{"Unknown", &CLSID_UnitFilter, &IID_IUnknown, S_OK},
                    GetClassObjectCase{"LaterRow", &CLSID_NoObjectNoStatus, &IID_IClassFactory, S_OK},
                    GetClassObjectCase{"OtherInterface", &CLSID_UnitFilter, &IID_IPersist, E_NOINTERFACE},
                    GetClassObjectCase{"UnlistedClass", &kUnlistedClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
                    // The interface is tested before the class is looked up.
                    GetClassObjectCase{"UnlistedClassOtherInterface", &kUnlistedClass, &IID_IPersist, E_NOINTERFACE}),
    CaseName());

TEST(DllGetClassObject, NullOutPointerIsRefused) {
    EXPECT_EQ(DllGetClassObject(CLSID_UnitFilter, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassFactory, QueryInterfaceOffersOnlyUnknownAndClassFactory) {
    ComPtr<IClassFactory> factory = FactoryFor(CLSID_UnitFilter);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(factory.get()));
    void* out = kUntouched;
    // A refusing QueryInterface sets the pointer to null, whereas DllGetClassObject leaves it as
    // it was.
    EXPECT_EQ(factory->QueryInterface(IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    unknown.reset();
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
}

// What a CreateInstance call leaves in the out parameter: an object, null, or the kUntouched it
// held before.
enum class Written { Object, Null, Nothing };

struct CreateCase {
    const char* Name;
    const CLSID* ClassId;
    bool Aggregated;
    const IID* Iid;
    HRESULT Expected;
    Written Out;
};

class CreateInstanceCases : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateInstanceCases, AnswersAsTheTableSays) {
    const CreateCase& c = GetParam();
    ComPtr<IClassFactory> factory = FactoryFor(*c.ClassId);
    ASSERT_TRUE(factory);
    CountingOuter outer;
    // Read after the factory exists, so the factory is part of this number and a created object
    // shows up as exactly one more.
    const LONG before = ActiveObjectCount;

    void* out = kUntouched;
    EXPECT_EQ(factory->CreateInstance(c.Aggregated ? &outer : nullptr, *c.Iid, &out), c.Expected);
    switch (c.Out) {
    // The pointer is used as an IPersist, so a row that expects an object must ask for
    // IID_IPersist.
    case Written::Object: {
        ASSERT_NE(out, nullptr);
        ASSERT_NE(out, kUntouched);
        EXPECT_EQ(ActiveObjectCount, before + 1);
        auto* persist = static_cast<IPersist*>(out);
        CLSID classId = GUID_NULL;
        EXPECT_EQ(persist->GetClassID(&classId), S_OK);
        EXPECT_EQ(classId, *c.ClassId);
        EXPECT_EQ(persist->Release(), 0u);
        break;
    }
    case Written::Null:
        EXPECT_EQ(out, nullptr);
        break;
    case Written::Nothing:
        EXPECT_EQ(out, kUntouched);
        break;
    }
    // No object is left alive by a failure, and the outer object is not touched.
    EXPECT_EQ(ActiveObjectCount, before);
    EXPECT_EQ(outer.References, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateInstanceCases,
    testing::Values(
        CreateCase{"Created", &CLSID_UnitFilter, false, &IID_IPersist, S_OK, Written::Object},
        CreateCase{"InterfaceLacking", &CLSID_UnitFilter, false, &IID_IBaseFilter, E_NOINTERFACE, Written::Null},
        CreateCase{"AggregatedOtherThanUnknown", &CLSID_UnitFilter, true, &IID_IPersist, E_NOINTERFACE, Written::Nothing},
        CreateCase{"ConstructionFailed", &CLSID_FailingConstruction, false, &IID_IPersist, E_OUTOFMEMORY,
                   Written::Nothing},
        CreateCase{"NoObjectWithStatus", &CLSID_NoObjectWithStatus, false, &IID_IPersist, E_ACCESSDENIED,
                   Written::Nothing},
        CreateCase{"NoObjectWithoutStatus", &CLSID_NoObjectNoStatus, false, &IID_IPersist, E_OUTOFMEMORY,
                   Written::Nothing}),
    CaseName());

TEST(ClassFactory, CreateInstanceRefusesNullOutPointer) {
    ComPtr<IClassFactory> factory = FactoryFor(CLSID_UnitFilter);
    const LONG before = ActiveObjectCount;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(ActiveObjectCount, before);
}

// An aggregated object has two faces: the inner unknown with a reference count of its own, and its
// other interfaces, whose IUnknown calls go to the outer object. The test follows both counts, and
// lets go of the inner unknown last because that ends the object.
TEST(ClassFactory, AggregatedObjectForwardsToItsOuterUnknown) {
    ComPtr<IClassFactory> factory = FactoryFor(CLSID_UnitFilter);
    CountingOuter outer;
    const LONG before = ActiveObjectCount;

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(ActiveObjectCount, before + 1);
    // The new object holds the outer pointer without a reference. Counting one would make a cycle
    // in which neither object could reach 0.
    EXPECT_EQ(outer.References, 1);

    // The inner unknown answers for the object itself and is its identity.
    IUnknown* identity = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, inner);
    EXPECT_EQ(identity->Release(), 1u);
    IPersist* persist = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    // An interface other than IUnknown is counted on the outer object, so its count goes from 1 to
    // 2.
    EXPECT_EQ(outer.References, 2);

    // The exposed interface passes all three IUnknown calls on to the outer object.
    EXPECT_EQ(persist->AddRef(), 3u);
    IUnknown* viaPersist = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaPersist)), S_OK);
    EXPECT_EQ(viaPersist, &outer);
    EXPECT_EQ(outer.Queries, 1);
    // The query through persist brought the outer count from 3 to 4. These three calls take it
    // back to 3, 2 and 1.
    viaPersist->Release();
    persist->Release();
    persist->Release();
    EXPECT_EQ(outer.References, 1);

    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, before);
}

// Every object of this program is released between tests, so the module counts start at 0.
TEST(DllCanUnloadNow, HoldsTheModuleWhileAFactoryAnObjectOrALockLives) {
    ASSERT_EQ(ActiveObjectCount, 0);
    ASSERT_EQ(ServerLockCount, 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    ComPtr<IClassFactory> factory = FactoryFor(CLSID_UnitFilter);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    ComPtr<IPersist> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, object.put_void()), S_OK);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    object.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    factory = FactoryFor(CLSID_UnitFilter);
    // The lock is counted for the whole module and outlives the factory it was set through;
    // another factory can lift it below.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(ServerLockCount, 1);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    factory = FactoryFor(CLSID_UnitFilter);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    EXPECT_EQ(ServerLockCount, 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(DllCanUnloadNow, LockCountBelowZeroDoesNotHoldTheModule) {
    ComPtr<IClassFactory> factory = FactoryFor(CLSID_UnitFilter);
    factory->LockServer(TRUE);
    factory->LockServer(FALSE);
    // One unlock more than there were locks: the count goes 1, 0, -1.
    factory->LockServer(FALSE);
    EXPECT_EQ(ServerLockCount, -1);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    // Back to 0 for the other tests.
    InterlockedIncrement(&ServerLockCount);
}

// Only the rows with an InitFunction are called, in table order, each with its own ClassId field.
void ExpectRowInitializerCalls(BOOL loading) {
    ASSERT_EQ(InitCalls.size(), 2u);
    // Expects call 0 to belong to table row 1 and call 1 to row 2, as row 0 has no initializer.
    for (size_t call = 0; call < InitCalls.size(); ++call) {
        EXPECT_EQ(InitCalls[call].Loading, loading);
        // Compares addresses, which shows that the row's own ClassId pointer was passed and not an
        // equal id from elsewhere.
        EXPECT_EQ(InitCalls[call].ClassId, FactoryTable[call + 1].ClassId);
    }
    InitCalls.clear();
}

TEST(ModuleEntry, ProcessAttachAndDetachCallTheRowInitializersInTableOrder) {
    HINSTANCE const instance = GetModuleHandleW(nullptr);
    InitCalls.clear();

    EXPECT_TRUE(ModuleEntry(instance, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(ModuleInstance, instance);
    ExpectRowInitializerCalls(TRUE);

    EXPECT_TRUE(ModuleEntry(instance, DLL_THREAD_ATTACH, nullptr));
    EXPECT_TRUE(ModuleEntry(instance, DLL_THREAD_DETACH, nullptr));
    EXPECT_TRUE(InitCalls.empty());

    EXPECT_TRUE(ModuleEntry(instance, DLL_PROCESS_DETACH, nullptr));
    ExpectRowInitializerCalls(FALSE);
}

}  // namespace
