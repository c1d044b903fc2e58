#include "SelfRegistration.h"

#include "CaseName.h"
#include "ComPtr.h"
#include "MapperDoubles.h"
#include "ModuleEntry.h"
#include "TestProbes.h"
#include "UnitFactoryTable.h"

#include <gtest/gtest.h>

namespace {

const HRESULT kNotRegistered = static_cast<HRESULT>(0x80070002);
// An HRESULT made from a Win32 error carries the error code in its low word. The 5 here is
// ERROR_ACCESS_DENIED, which RefuseOneKey returns and the tests expect back in this form.
const HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);
const HRESULT kTooLong = static_cast<HRESULT>(0x8007007A);

// Where CreateFilterMapper takes each mapper from: a double when one is set, else a
// failure when one is set, else the platform.
struct MapperSource {
    // Not owned: it points to a double on the test's stack, and SetUp clears it before the next
    // test.
    IUnknown* Double = nullptr;
    HRESULT Failure = S_OK;
};
MapperSource gMapper2Source;
MapperSource gMapperSource;
std::vector<std::string> gRequested;

HRESULT SupplyMapper(REFCLSID classId, REFIID iid, void** out) {
    const bool newer = classId == CLSID_FilterMapper2;
    // Noted before a source is picked, so a request that fails is listed too.
    gRequested.push_back(newer ? "FilterMapper2" : "FilterMapper");
    const MapperSource& source = newer ? gMapper2Source : gMapperSource;
    // The double's QueryInterface adds a reference for the caller, which is why the tests look for
    // a count back at 1.
    if (source.Double != nullptr) return source.Double->QueryInterface(iid, out);
    if (FAILED(source.Failure)) {
        *out = nullptr;
        return source.Failure;
    }
    return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// Deletes registry keys as the platform does, except the one named, which it refuses.
std::string gRefusedKey;
std::vector<std::string> gDeleteAttempts;

LONG WINAPI RefuseOneKey(HKEY parent, LPCSTR name) {
    // Noted before the refusal, so the refused key is the last entry when the walk stops there.
    gDeleteAttempts.push_back(name);
    // Registry key names ignore case, and so does this comparison. The name can be a single subkey
    // or the whole path of a class key, as the caller passed it.
    if (lstrcmpiA(name, gRefusedKey.c_str()) == 0) return ERROR_ACCESS_DENIED;
    return RegDeleteKeyA(parent, name);
}

std::vector<std::string> MethodsOf(const std::vector<std::string>& calls) {
    std::vector<std::string> methods;
    // Cuts at the first space: a line with RegisterFilter and its arguments gives just
    // RegisterFilter.
    for (const std::string& call : calls) methods.push_back(call.substr(0, call.find(' ')));
    return methods;
}

struct KeyShape {
    DWORD Subkeys;
    DWORD Values;
    bool operator==(const KeyShape& other) const { return Subkeys == other.Subkeys && Values == other.Values; }
};

KeyShape ShapeOf(const std::string& path) {
    // A key that cannot be opened keeps these counts, which no expected shape has, so a comparison
    // fails instead of matching an empty key.
    KeyShape shape = {~0u, ~0u};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return shape;
    // The value count includes the default value once it is set.
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &shape.Subkeys, nullptr, nullptr, &shape.Values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return shape;
}

std::string NarrowModulePath() {
    char path[MAX_PATH];
    GetModuleFileNameA(ModuleInstance, path, MAX_PATH);
    return path;
}

std::wstring ModulePath() {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(ModuleInstance, path, MAX_PATH);
    return path;
}

std::string UnitFilterKey() { return ClassKeyPath(CLSID_UnitFilter); }

class SelfRegistration : public testing::Test {
protected:
    // The platform's functions are saved before the hook is replaced, and old keys are removed in
    // case an earlier run was cut short.
    void SetUp() override {
        platformCreate_ = CreateFilterMapper;
        platformDelete_ = DeleteRegistryKey;
        CreateFilterMapper = SupplyMapper;
        gMapper2Source = {};
        gMapperSource = {};
        gRequested.clear();
        gDeleteAttempts.clear();
        RemoveEverything();
    }

    void TearDown() override {
        // The hooks go back before the keys are removed. gMapper2Source and gMapperSource may
        // still point to a double whose test has ended, so nothing may go through SupplyMapper any
        // more.
        CreateFilterMapper = platformCreate_;
        DeleteRegistryKey = platformDelete_;
        RemoveEverything();
    }

    static void RemoveEverything() {
        for (int index = 0; index < FactoryCount; ++index) DeleteTree(ClassKeyPath(*FactoryTable[index].ClassId));
        UnregisterFromPlatformMapper(CLSID_UnitFilter);
    }

    // Gives the unregistering cases keys to remove without asking a mapper, so the request log
    // holds only what the test itself causes.
    static void WriteAllServerKeys() { ASSERT_EQ(UpdateServerKeys(ModulePath().c_str(), TRUE), S_OK); }

    static bool AnyClassKeyExists() {
        for (int index = 0; index < FactoryCount; ++index) {
            if (KeyExists(ClassKeyPath(*FactoryTable[index].ClassId))) return true;
        }
        return false;
    }

private:
    CreateMapperFunction platformCreate_ = nullptr;
    DeleteKeyFunction platformDelete_ = nullptr;
};

TEST_F(SelfRegistration, RegisteringWritesTheServerKeysOfEveryRow) {
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    for (int index = 0; index < FactoryCount; ++index) {
        const FactoryEntry& row = FactoryTable[index];
        const std::string key = ClassKeyPath(*row.ClassId);
        SCOPED_TRACE(key);
        EXPECT_EQ(ReadText(key), NarrowText(row.DisplayName));
        EXPECT_EQ(ReadText(key + "\\InprocServer32"), NarrowModulePath());
        EXPECT_EQ(ReadText(key + "\\InprocServer32", "ThreadingModel"), "Both");
        // One subkey and one value, InprocServer32 and the display name. Counting them catches
        // anything written beyond what the lines above read.
        EXPECT_EQ(ShapeOf(key), (KeyShape{1, 1}));
        EXPECT_EQ(ShapeOf(key + "\\InprocServer32"), (KeyShape{0, 2}));
    }
}

TEST_F(SelfRegistration, PlatformMapperFindsTheFilterOnceAndLosesItOnUnregistering) {
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    const MapperMatch match = FindAudioSource(CLSID_UnitFilter);
    EXPECT_EQ(match.Count, 1);
    EXPECT_EQ(match.FriendlyName, kUnitFilterName);
    // A row without registration data gets its server keys and no filter entry.
    EXPECT_EQ(FindAudioSource(CLSID_UnitHelper).Count, 0);

    // Registering again must leave one entry, not a second one for the same filter.
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    EXPECT_EQ(FindAudioSource(CLSID_UnitFilter).Count, 1);
    EXPECT_EQ(ReadText(UnitFilterKey()), NarrowText(kUnitFilterName));

    ASSERT_EQ(RegisterModule(FALSE), S_OK);
    EXPECT_EQ(FindAudioSource(CLSID_UnitFilter).Count, 0);
    EXPECT_FALSE(AnyClassKeyExists());
}

TEST_F(SelfRegistration, UnregisteringANeverRegisteredModuleSucceeds) {
    EXPECT_EQ(RegisterModule(FALSE), S_OK);
    EXPECT_FALSE(AnyClassKeyExists());
}

TEST_F(SelfRegistration, UnregisteringRemovesTheWholeClassTree) {
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    // Three levels deep, with another foreign key under InprocServer32, so one pass over the
    // direct subkeys would not be enough.
    WriteText(UnitFilterKey() + "\\Extra\\Deeper\\Deepest", "not written by the module");
    WriteText(UnitFilterKey() + "\\InprocServer32\\Foreign", "nor this");
    ASSERT_EQ(RegisterModule(FALSE), S_OK);
    EXPECT_FALSE(KeyExists(UnitFilterKey()));
}

TEST_F(SelfRegistration, Mapper2GetsTheFilterRecordAsItStands) {
    CRecordingFilterMapper2 mapper;
    gMapper2Source.Double = &mapper;
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    const std::string filter = GuidText(CLSID_UnitFilter);
    EXPECT_EQ(mapper.Calls, (std::vector<std::string>{
                                "UnregisterFilter category=null instance=null " + filter,
                                "RegisterFilter " + filter +
                                    " Halcyra Unit Filter moniker=null category=null instance=null version=1 "
                                    "merit=0x400000 pins=1",
                            }));
    // Compares addresses: the mapper was given the record's own pins and not a copy.
    EXPECT_EQ(mapper.LastFilter.rgPins, UnitFilterSetup.Pins);
    EXPECT_EQ(gRequested, (std::vector<std::string>{"FilterMapper2"}));
    EXPECT_EQ(mapper.References, 1);
}

struct Mapper2Case {
    const char* Name;
    BOOL Registering;
    HRESULT UnregisterResult;
    HRESULT RegisterResult;
    HRESULT Expected;
    std::vector<std::string> Methods;
    bool KeysAfter;
};

// SelfRegistration is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Mapper2Results : public SelfRegistration, public testing::WithParamInterface<Mapper2Case> {};

TEST_P(Mapper2Results, DecideTheOutcomeAndWhetherTheServerKeysGo) {
    const Mapper2Case& c = GetParam();
    // Unregistering needs keys to begin with, or their absence afterwards would prove nothing.
    if (!c.Registering) WriteAllServerKeys();
    CRecordingFilterMapper2 mapper;
    mapper.Results = {{"UnregisterFilter", c.UnregisterResult}, {"RegisterFilter", c.RegisterResult}};
    gMapper2Source.Double = &mapper;

    EXPECT_EQ(RegisterModule(c.Registering), c.Expected);
    EXPECT_EQ(MethodsOf(mapper.Calls), c.Methods);
    EXPECT_EQ(KeyExists(UnitFilterKey()), c.KeysAfter);
    // Another row, which shows that the outcome holds for more than the filter's own key.
    EXPECT_EQ(KeyExists(ClassKeyPath(CLSID_NoObjectNoStatus)), c.KeysAfter);
    EXPECT_EQ(mapper.References, 1);
}

const std::vector<std::string> kUnregisterThenRegister = {"UnregisterFilter", "RegisterFilter"};
const std::vector<std::string> kUnregisterOnly = {"UnregisterFilter"};

INSTANTIATE_TEST_SUITE_P(
    Table, Mapper2Results,
    testing::Values(
        // Registering writes the server keys before the mapper is asked, and keeps them.
        Mapper2Case{"RegisterFilterFails", TRUE, S_OK, E_FAIL, E_FAIL, kUnregisterThenRegister, true},
        Mapper2Case{"EarlierEntryMissing", TRUE, kNotRegistered, S_OK, S_OK, kUnregisterThenRegister, true},
        Mapper2Case{"UnregisterFailureDroppedWhenRegistering", TRUE, E_FAIL, S_OK, S_OK, kUnregisterThenRegister,
                    true},
        Mapper2Case{"RegisterReportsMissingEntry", TRUE, S_OK, kNotRegistered, S_OK, kUnregisterThenRegister, true},
        Mapper2Case{"Unregistered", FALSE, S_OK, S_OK, S_OK, kUnregisterOnly, false},
        Mapper2Case{"UnregisterFindsNoEntry", FALSE, kNotRegistered, S_OK, S_OK, kUnregisterOnly, false},
        // The server keys stay while the filter entry could not be removed.
        Mapper2Case{"UnregisterFails", FALSE, kAccessDenied, S_OK, kAccessDenied, kUnregisterOnly, true}),
    CaseName());

class MapperUnavailable : public SelfRegistration, public testing::WithParamInterface<bool> {};

TEST_P(MapperUnavailable, ReportsTheSecondFailureAndKeepsTheServerKeys) {
    const BOOL registering = GetParam();
    if (!registering) WriteAllServerKeys();
    // The two failures differ, so the result shows which of them is reported.
    gMapper2Source.Failure = REGDB_E_CLASSNOTREG;
    gMapperSource.Failure = E_NOINTERFACE;

    EXPECT_EQ(RegisterModule(registering), E_NOINTERFACE);
    EXPECT_EQ(gRequested, (std::vector<std::string>{"FilterMapper2", "FilterMapper"}));
    EXPECT_TRUE(KeyExists(UnitFilterKey()));
    EXPECT_EQ(FindAudioSource(CLSID_UnitFilter).Count, 0);
}

INSTANTIATE_TEST_SUITE_P(Both, MapperUnavailable, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Registering" : "Unregistering");
                         });

struct FallbackCase {
    const char* Name;
    BOOL Registering;
    const char* FailingMethod;
    HRESULT Failure;
    HRESULT Expected;
    // How many calls of the full sequence are expected. RegisterPinFails has 3: the failing call
    // is logged, and RegisterPinType does not follow.
    size_t CallCount;
    bool KeysAfter;
};

class FallbackToFilterMapper : public SelfRegistration, public testing::WithParamInterface<FallbackCase> {};

// The pins and their types go in one call at a time; the first failure ends the registration.
TEST_P(FallbackToFilterMapper, RegistersThePinsOneCallAtATime) {
    const FallbackCase& c = GetParam();
    if (!c.Registering) WriteAllServerKeys();
    CRecordingFilterMapper mapper;
    // A std::string key cannot be made from a null pointer, hence the test for it.
    if (c.FailingMethod != nullptr) mapper.Results[c.FailingMethod] = c.Failure;
    gMapper2Source.Failure = REGDB_E_CLASSNOTREG;
    gMapperSource.Double = &mapper;

    EXPECT_EQ(RegisterModule(c.Registering), c.Expected);

    const std::string filter = GuidText(CLSID_UnitFilter);
    const std::vector<std::string> all = {
        "UnregisterFilter " + filter,
        "RegisterFilter " + filter + " Halcyra Unit Filter merit=0x400000",
        "RegisterPin " + filter + " Output rendered=0 output=1 zero=0 many=0 " + GuidText(CLSID_NULL) + " Input",
        "RegisterPinType " + filter + " Output " + GuidText(MEDIATYPE_Audio) + " " + GuidText(CLSID_NULL),
    };
    // Takes the first CallCount lines, so one list serves every row; unregistering is its first
    // line alone.
    EXPECT_EQ(mapper.Calls, std::vector<std::string>(all.begin(), all.begin() + c.CallCount));
    EXPECT_EQ(gRequested, (std::vector<std::string>{"FilterMapper2", "FilterMapper"}));
    EXPECT_EQ(KeyExists(UnitFilterKey()), c.KeysAfter);
    EXPECT_EQ(mapper.References, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FallbackToFilterMapper,
    testing::Values(FallbackCase{"Registered", TRUE, nullptr, S_OK, S_OK, 4, true},
                    FallbackCase{"UnregisterFailureDropped", TRUE, "UnregisterFilter", E_FAIL, S_OK, 4, true},
                    FallbackCase{"RegisterFilterFails", TRUE, "RegisterFilter", E_FAIL, E_FAIL, 2, true},
                    FallbackCase{"RegisterPinFails", TRUE, "RegisterPin", E_FAIL, E_FAIL, 3, true},
                    FallbackCase{"RegisterPinTypeFails", TRUE, "RegisterPinType", E_OUTOFMEMORY, E_OUTOFMEMORY, 4,
                                 true},
                    FallbackCase{"Unregistered", FALSE, nullptr, S_OK, S_OK, 1, false},
                    FallbackCase{"UnregisterFindsNoEntry", FALSE, "UnregisterFilter", kNotRegistered, S_OK, 1, false},
                    FallbackCase{"UnregisterFails", FALSE, "UnregisterFilter", kAccessDenied, kAccessDenied, 1, true}),
    CaseName());

TEST_F(SelfRegistration, PlatformFilterMapperStandsInForAMissingMapper2) {
    gMapper2Source.Failure = REGDB_E_CLASSNOTREG;
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    EXPECT_EQ(FindAudioSource(CLSID_UnitFilter).Count, 1);
    ASSERT_EQ(RegisterModule(FALSE), S_OK);
    EXPECT_EQ(FindAudioSource(CLSID_UnitFilter).Count, 0);
    EXPECT_FALSE(AnyClassKeyExists());
    // Each RegisterModule call tries the newer mapper first again; the earlier fallback is not
    // remembered.
    EXPECT_EQ(gRequested, (std::vector<std::string>{"FilterMapper2", "FilterMapper", "FilterMapper2", "FilterMapper"}));
}

// S_FALSE is a success code, so a table row without registration data does not end the
// registration. A null mapper with a record to register is an error.
TEST(RegisterWithMapper, NoRecordIsNothingToRegister) {
    CRecordingFilterMapper2 mapper2;
    CRecordingFilterMapper mapper;
    EXPECT_EQ(RegisterWithMapper2(nullptr, &mapper2, TRUE), S_FALSE);
    EXPECT_EQ(RegisterWithMapper(nullptr, &mapper, TRUE), S_FALSE);
    EXPECT_TRUE(mapper2.Calls.empty());
    EXPECT_TRUE(mapper.Calls.empty());
    EXPECT_EQ(RegisterWithMapper2(&UnitFilterSetup, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(RegisterWithMapper(&UnitFilterSetup, nullptr, FALSE), E_POINTER);
}

// IFilterMapper2 ignores what a pin record leaves null; the one-call-at-a-time path
// passes GUID_NULL for it.
TEST(RegisterWithMapper, PinRecordWithoutGuidsPassesNullGuids) {
    const REGPINTYPES anyType = {nullptr, nullptr};
    // Holds a name and one media type but no GUIDs: connected filter, connected pin, major type
    // and subtype are all null. The cast is there because the name field is not const, while a
    // string literal is.
    const REGFILTERPINS pin = {const_cast<LPWSTR>(L"Out"), FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &anyType};
    const FilterSetup record = {&CLSID_UnitFilter, kUnitFilterName, kTestFilterMerit, 1, &pin};
    CRecordingFilterMapper mapper;
    EXPECT_EQ(RegisterWithMapper(&record, &mapper, TRUE), S_OK);
    const std::string filter = GuidText(CLSID_UnitFilter);
    const std::string none = GuidText(GUID_NULL);
    EXPECT_EQ(mapper.Calls, (std::vector<std::string>{
                                "UnregisterFilter " + filter,
                                "RegisterFilter " + filter + " Halcyra Unit Filter merit=0x400000",
                                "RegisterPin " + filter + " Out rendered=0 output=1 zero=0 many=0 " + none + " null",
                                "RegisterPinType " + filter + " Out " + none + " " + none,
                            }));
}

TEST_F(SelfRegistration, RemovingAMissingClassKeySucceeds) {
    // SetUp has removed the key, so there is nothing to delete; that has to count as done for a
    // second unregistering to succeed.
    EXPECT_EQ(RemoveServerKeys(CLSID_UnitFilter), S_OK);
}

// The registry functions take an empty name as the parent key itself, which here holds every
// registered class, so the walk must refuse before deleting.
TEST(DeleteKeyTree, EmptyNameDeletesNothing) {
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, ""), E_FAIL);
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, nullptr), E_FAIL);
    EXPECT_TRUE(KeyExists("CLSID"));
}

struct RefusedKeyCase {
    const char* Name;
    // A function, since the path of the class key is built at run time. A lambda without captures
    // converts to it.
    std::string (*Refused)();
    // Calls made up to and including the refusal. The tree is deleted from the leaves up: Deeper,
    // Extra, InprocServer32, then the class key, so refusing InprocServer32 gives 3.
    size_t Attempts;
};

class RefusedKey : public SelfRegistration, public testing::WithParamInterface<RefusedKeyCase> {};

// The walk ends at the key that stays, and unregistering reports it instead of success.
TEST_P(RefusedKey, EndsTheWalkAndFailsUnregistering) {
    const RefusedKeyCase& c = GetParam();
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    WriteText(UnitFilterKey() + "\\Extra\\Deeper", "not written by the module");
    gRefusedKey = c.Refused();
    // Set after registering, so that the log holds the deletions of the unregistering alone.
    DeleteRegistryKey = RefuseOneKey;

    EXPECT_EQ(DllUnregisterServer(), kAccessDenied);
    EXPECT_EQ(gDeleteAttempts.size(), c.Attempts);
    EXPECT_EQ(gDeleteAttempts.back(), gRefusedKey);
    EXPECT_TRUE(KeyExists(UnitFilterKey()));
    // The filter entry went first, and the later rows keep their keys.
    EXPECT_EQ(FindAudioSource(CLSID_UnitFilter).Count, 0);
    EXPECT_TRUE(KeyExists(ClassKeyPath(CLSID_UnitHelper)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedKey,
    testing::Values(RefusedKeyCase{"SubkeyNotWrittenByTheModule", [] { return std::string("Deeper"); }, 1},
                    RefusedKeyCase{"ServerKey", [] { return std::string("InprocServer32"); }, 3},
                    RefusedKeyCase{"ClassKey", UnitFilterKey, 4}),
    CaseName());

// The narrow registry functions spell such a name with a substitute character, under
// which the key cannot be opened: the walk must still end.
TEST_F(SelfRegistration, SubkeyNamedOutsideTheCodePageEndsTheWalk) {
    ASSERT_EQ(RegisterModule(TRUE), S_OK);
    const std::string narrowKey = UnitFilterKey();
    // Widening byte by byte is right for plain ASCII only, which a path made of a key name and a
    // GUID is.
    const std::wstring classKey(narrowKey.begin(), narrowKey.end());
    HKEY unspellable = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, (classKey + L"\\Smile\x263A").c_str(), &unspellable), ERROR_SUCCESS);
    RegCloseKey(unspellable);

    // The class key still has that subkey, so its own deletion is refused.
    EXPECT_EQ(RemoveServerKeys(CLSID_UnitFilter), kAccessDenied);
    EXPECT_TRUE(KeyExists(UnitFilterKey()));
    // The wide function can spell the subkey, so it can clear away the tree that the narrow walk
    // had to leave.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
}

struct TextCase {
    const char* Name;
    int NameBytes;   // below 0: no name
    int PathBytes;
    HRESULT Expected;
};

class TextsThatMustFit : public SelfRegistration, public testing::WithParamInterface<TextCase> {};

// Nothing is written, not even the class key, when a text does not fit its 260 bytes.
TEST_P(TextsThatMustFit, AreWrittenWholeOrNotAtAll) {
    const TextCase& c = GetParam();
    // A count below 0 would turn into a huge length, so NoName builds an empty string that is then
    // not used.
    const std::wstring name(c.NameBytes > 0 ? c.NameBytes : 0, L'n');
    const std::wstring path(c.PathBytes, L'p');
    EXPECT_EQ(WriteServerKeys(CLSID_UnitFilter, c.NameBytes < 0 ? nullptr : name.c_str(), path.c_str(), L"Both",
                              L"InprocServer32"),
              c.Expected);
    if (FAILED(c.Expected)) {
        EXPECT_FALSE(KeyExists(UnitFilterKey()));
        return;
    }
    EXPECT_EQ(ReadText(UnitFilterKey()), std::string(c.NameBytes, 'n'));
    EXPECT_EQ(ReadText(UnitFilterKey() + "\\InprocServer32"), std::string(c.PathBytes, 'p'));
}

INSTANTIATE_TEST_SUITE_P(Table, TextsThatMustFit,
                         testing::Values(TextCase{"NameOf259Bytes", 259, 10, S_OK},
                                         TextCase{"NameOf260Bytes", 260, 10, kTooLong},
                                         TextCase{"NameBeyondTheFormatLimit", 2000, 10, kTooLong},
                                         TextCase{"PathOf259Bytes", 10, 259, S_OK},
                                         TextCase{"PathOf260Bytes", 10, 260, kTooLong},
                                         TextCase{"NoName", -1, 10, E_POINTER}),
                         CaseName());

}  // namespace
