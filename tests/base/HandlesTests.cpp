// The holders against the platform's real objects. The kinds disagree on the value that
// means "nothing": a holder that takes the wrong one treats a failed open as a handle,
// or leaves a moved-from holder looking full.
#include "Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

bool IsOpen(HKEY key) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
}

// For each kind: what a failed open gives, and a real one.
template <class Holder>
struct Kind;

template <>
struct Kind<UniqueHandle> {
    static HANDLE Failed() { return OpenEventW(EVENT_ALL_ACCESS, FALSE, L"halcyra-base-tests-no-such-event"); }
    static HANDLE Opened() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }
};

template <>
struct Kind<UniqueFile> {
    static HANDLE Failed() {
        return CreateFileW(L"C:\\halcyra-base-tests-no-such-folder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }
    static HANDLE Opened() {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        const std::wstring path = std::wstring(folder) + L"halcyra-base-tests-" + std::to_wstring(GetCurrentProcessId());
        return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
};

template <>
struct Kind<UniqueRegistryKey> {
    static HKEY Failed() { return Open(L"Software\\Halcyra base tests: no such key"); }
    static HKEY Opened() { return Open(L"Software"); }

private:
    static HKEY Open(const wchar_t* path) {
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
        return key;
    }
};

template <class Holder>
class HolderKind : public testing::Test {};

using Kinds = testing::Types<UniqueHandle, UniqueFile, UniqueRegistryKey>;
TYPED_TEST_SUITE(HolderKind, Kinds);

TYPED_TEST(HolderKind, AFailedOpenLeavesItEmpty) {
    const TypeParam holder(Kind<TypeParam>::Failed());
    EXPECT_FALSE(holder);
    EXPECT_FALSE(TypeParam());
}

TYPED_TEST(HolderKind, ClosesWhatItHoldsOnceItLetsGo) {
    const auto value = Kind<TypeParam>::Opened();
    ASSERT_TRUE(IsOpen(value));
    TypeParam first(value);
    TypeParam second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    first.reset();
    EXPECT_TRUE(IsOpen(value));
    second.reset();
    EXPECT_FALSE(IsOpen(value));
}

}  // namespace
