/*
 * Starts regsvr32 and inspects what a registration leaves behind, by two routes: direct reads,
 * writes and deletes under HKEY_CLASSES_ROOT, and queries to the platform's filter mapper.
 * GuidText feeds ClassKeyPath, whose result is a path that the registry helpers take. The mapper
 * functions create their own mapper on each call and keep no state, but the calling thread must
 * have COM initialised.
 */
#include "TestProbes.h"

#include "ClassIdText.h"
#include "ComPtr.h"
#include "Handles.h"
#include "PropertyBagText.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// regsvr32 is a Wine process of its own that starts, loads the module and registers
// it: four times the hang guard.
constexpr DWORD kRegsvr32GuardMs = 4 * kHangGuardMs;

}  // namespace

DWORD RunRegsvr32(const std::wstring& arguments) {
    // CreateProcessW may write into its command line, so a modifiable string is built here and its
    // own buffer is passed.
    std::wstring command = L"regsvr32.exe " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "regsvr32 did not start: " << GetLastError();
        return ~0u;
    }
    UniqueHandle thread(process.hThread);
    UniqueHandle child(process.hProcess);
    EXPECT_EQ(WaitForSingleObject(child.get(), kRegsvr32GuardMs), WAIT_OBJECT_0);
    DWORD code = ~0u;
    // After a wait that timed out the child is still running and this yields STILL_ACTIVE (259),
    // so the caller still sees a code other than 0.
    GetExitCodeProcess(child.get(), &code);
    return code;
}

std::string GuidText(const GUID& guid) {
    WCHAR text[kClassIdUnits];
    StringFromGUID2(guid, text, kClassIdUnits);
    return NarrowText(text);
}

std::string NarrowText(const WCHAR* text) {
    if (text == nullptr) return "null";
    std::string narrow;
    // Each unit keeps only its low byte, so the text must be ASCII: U+0141 would come out as 'A'
    // (0x41).
    for (; *text != 0; ++text) narrow += static_cast<char>(*text);
    return narrow;
}

std::string ClassKeyPath(const CLSID& classId) { return "CLSID\\" + GuidText(classId); }

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::optional<std::string> ReadText(const std::string& path, const char* valueName) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegGetValueA(HKEY_CLASSES_ROOT, path.c_str(), valueName, RRF_RT_ANY, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The size from the first call counts the terminator and tells the second call how much room
    // it has; a value that outgrew it in between reads as missing.
    std::vector<char> text(bytes + 1);
    if (RegGetValueA(HKEY_CLASSES_ROOT, path.c_str(), valueName, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(text.data());
}

void WriteText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteTree(const std::string& path) { RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str()); }

namespace {

}  // namespace

MapperMatch FindAudioSource(const CLSID& classId) {
    MapperMatch match;
    ComPtr<IFilterMapper2> mapper;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.put_void()),
              S_OK);
    if (!mapper) return match;
    // One pair of major type and subtype, which is why the count passed below is 1 and not 2;
    // GUID_NULL as the subtype matches any. The merit of 0 keeps low-merit filters in the result.
    const GUID outputTypes[2] = {MEDIATYPE_Audio, GUID_NULL};
    ComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(mapper->EnumMatchingFilters(monikers.put(), 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, TRUE,
                                          1, outputTypes, nullptr, nullptr),
              S_OK);
    if (!monikers) return match;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()))) continue;
        CLSID found = GUID_NULL;
        const std::wstring text = ReadBagText(bag.get(), L"CLSID");
        // An entry without a readable class identifier is passed over like one of another class.
        if (FAILED(CLSIDFromString(text.c_str(), &found)) || found != classId) continue;
        ++match.Count;
        // With several matches the name is that of the last one; a Count above 1 shows a duplicate
        // registration.
        match.FriendlyName = ReadBagText(bag.get(), L"FriendlyName");
    }
    return match;
}

void UnregisterFromPlatformMapper(const CLSID& classId) {
    ComPtr<IFilterMapper2> mapper;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.put_void()))) {
        mapper->UnregisterFilter(nullptr, nullptr, classId);
    }
}
