// halcyra_testmodule.ax as the platform uses a module: regsvr32 registers it in another
// process, and this process, which never loaded it, creates its class through the
// registry, finds it through the filter mapper and lets the runtime unload it.
#include "CaseName.h"
#include "ComPtr.h"
#include "Handles.h"
#include "HalcyraControl.h"
#include "ModuleLookup.h"
#include "TestClasses.h"
#include "TestProbes.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WCHAR kModuleFile[] = L"halcyra_testmodule.ax";
std::wstring ModulePath(const WCHAR* file = kModuleFile) { return ModuleFolder(nullptr) + file; }

// Quotes keep a path with spaces together as one command line argument.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// GetModuleHandleW adds no reference, so asking does not itself keep the module loaded.
bool ModuleLoaded(const WCHAR* file = kModuleFile) { return GetModuleHandleW(file) != nullptr; }

// Clears the test class from both registries before and after each test: a run that was cut off
// cannot influence the next one, and nothing stays registered on the machine.
class ServerModule : public testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }

    static void Forget() {
        DeleteTree(ClassKeyPath(CLSID_TestServer));
        UnregisterFromPlatformMapper(CLSID_TestServer);
    }

    // ASSERT_EQ returns from this function alone; the calling test goes on and meets the failure
    // at its next step.
    static void Register() { ASSERT_EQ(RunRegsvr32(L"/s " + Quoted(ModulePath())), 0u); }
};

// The test module and the shipped capture filter, each registered as a user would.
struct RegisteredCase {
    const char* Name;
    const WCHAR* File;
    const CLSID* ClassId;
    const WCHAR* FilterName;
};

// Cleans up as ServerModule does, but for the class of the current parameter, so Forget cannot be
// static.
class RegisteredModule : public testing::TestWithParam<RegisteredCase> {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    void Forget() {
        DeleteTree(ClassKeyPath(*GetParam().ClassId));
        UnregisterFromPlatformMapper(*GetParam().ClassId);
    }
};

// Follows one registration through its whole life: the registry values, the mapper entry, creation
// through the runtime, then removal. Registration runs in the regsvr32 process, so what this
// process sees can only have come through the system's registries.
TEST_P(RegisteredModule, RegistersForTheRuntimeAndUnregistersCompletely) {
    const RegisteredCase& c = GetParam();
    const std::wstring path = ModulePath(c.File);
    // A copy already in this process would make the check of the loaded path below meaningless.
    ASSERT_FALSE(ModuleLoaded(c.File));
    ASSERT_EQ(RunRegsvr32(L"/s " + Quoted(path)), 0u);

    const std::string key = ClassKeyPath(*c.ClassId);
    EXPECT_EQ(ReadText(key), NarrowText(c.FilterName));
    EXPECT_EQ(ReadText(key + "\\InprocServer32"), NarrowText(path.c_str()));
    EXPECT_EQ(ReadText(key + "\\InprocServer32", "ThreadingModel"), "Both");
    const MapperMatch match = FindAudioSource(*c.ClassId);
    // Exactly one, so that a filter entered twice is noticed as well as one that is absent.
    EXPECT_EQ(match.Count, 1);
    EXPECT_EQ(match.FriendlyName, c.FilterName);

    {
        // The inner scope releases the object before the class is unregistered.
        ComPtr<IPersist> object;
        ASSERT_EQ(CoCreateInstance(*c.ClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, object.put_void()), S_OK);
        CLSID classId = GUID_NULL;
        EXPECT_EQ(object->GetClassID(&classId), S_OK);
        EXPECT_EQ(classId, *c.ClassId);
        WCHAR loadedFrom[MAX_PATH] = {};
        // If the module were not loaded, the null handle would yield the path of this program, and
        // the comparison would fail as it should.
        GetModuleFileNameW(GetModuleHandleW(c.File), loadedFrom, MAX_PATH);
        // Windows paths ignore case, and the loader may report a different case from the
        // registered one.
        EXPECT_EQ(lstrcmpiW(loadedFrom, path.c_str()), 0);
    }

    // A plain key deletion fails on a key that has subkeys. The extra two levels therefore show
    // that unregistering removes the whole tree, including what others put there.
    WriteText(key + "\\Extra\\Deeper", "not written by the module");
    ASSERT_EQ(RunRegsvr32(L"/u /s " + Quoted(path)), 0u);
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(FindAudioSource(*c.ClassId).Count, 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, RegisteredModule, testing::Values(
    RegisteredCase{"TestModule", kModuleFile, &CLSID_TestServer, kTestServerName},
    RegisteredCase{"CaptureFilter", L"halcyra.ax", &CLSID_OsprelFilter, L"Varnock Halcyra Filter"}),
    CaseName());

// CoFreeUnusedLibraries itself never unloads here (the runtime keeps Windows' delay);
// the Ex form with no delay asks DllCanUnloadNow at once.
TEST_F(ServerModule, RuntimeUnloadsTheModuleOnlyWhenNothingHoldsIt) {
    Register();
    ComPtr<IPersist> object;
    ASSERT_EQ(CoCreateInstance(CLSID_TestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, object.put_void()), S_OK);
    HMODULE module = GetModuleHandleW(kModuleFile);
    ASSERT_NE(module, nullptr);
    auto canUnloadNow = ProcAddress<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
    ASSERT_NE(canUnloadNow, nullptr);

    EXPECT_EQ(canUnloadNow(), S_FALSE);
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(ModuleLoaded());
    object.reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(ModuleLoaded());

    // A server lock holds the module without any object.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(ModuleLoaded());
    ASSERT_EQ(CoGetClassObject(CLSID_TestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(ModuleLoaded());

    EXPECT_EQ(RunRegsvr32(L"/u /s " + Quoted(ModulePath())), 0u);
}

// The module's own path does not fit the 260-character buffer: registration fails
// instead of writing a path cut short.
TEST_F(ServerModule, PathBeyondTheBufferIsNeverRegistered) {
    std::wstring directory = L"\\\\?\\" + ModuleFolder(nullptr) + L"long-path";
    std::vector<std::wstring> made;
    for (;;) {
        ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        made.push_back(directory);
        if (directory.size() > MAX_PATH + 20) break;
        directory += L"\\" + std::wstring(60, L'd');
    }
    const std::wstring copy = directory + L"\\" + kModuleFile;
    ASSERT_TRUE(CopyFileW(ModulePath().c_str(), copy.c_str(), FALSE));

    HMODULE module = LoadLibraryW(copy.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    auto registerServer = ProcAddress<HRESULT(WINAPI*)()>(module, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    EXPECT_EQ(registerServer(), static_cast<HRESULT>(0x8007007A));
    EXPECT_FALSE(KeyExists(ClassKeyPath(CLSID_TestServer)));
    FreeLibrary(module);

    DeleteFileW(copy.c_str());
    for (auto made_directory = made.rbegin(); made_directory != made.rend(); ++made_directory) {
        RemoveDirectoryW(made_directory->c_str());
    }
}

std::wstring VersionText(const std::vector<BYTE>& block, const WCHAR* name) {
    // The query names one language and code page block; a string stored under another counts as
    // missing.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length)) return L"(missing)";
    // The value points into block, so the returned string takes a copy that can outlive it.
    return static_cast<const WCHAR*>(value);
}

TEST(ModuleVersionResource, NamesTheProductAndTheProjectVersion) {
    const std::wstring path = ModulePath();
    DWORD ignored = 0;
    // The size is 0 when the file has no version resource, which the next check catches. The file
    // is read as data and is not loaded as a module.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first. A version 2.5.7 would be 2 in the high and 5 in the low
    // word here, then 7 and 0 in the second pair.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(HALCYRA_VERSION_MINOR, HALCYRA_VERSION_MAJOR)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, HALCYRA_VERSION_PATCH)));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_EQ(VersionText(block, L"ProductName"), L"Varnock Halcyra");
    EXPECT_EQ(VersionText(block, L"FileDescription"), L"Varnock Halcyra Filter");
    const std::wstring version = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(VersionText(block, L"FileVersion"), version);
    EXPECT_EQ(VersionText(block, L"OriginalFilename"), kModuleFile);
}

}  // namespace
