#include "ModuleLookup.h"

#include <gtest/gtest.h>

namespace {

// Code that ran on as if the lookup had worked would report the program's folder.
TEST(ModuleLookup, AnAddressInNoModuleHasNoFolder) {
    void* const unmapped = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(unmapped, nullptr);
    EXPECT_EQ(ModuleFolderAt(unmapped), L"");
    VirtualFree(unmapped, 0, MEM_RELEASE);
}

// A file name is appended to it.
TEST(ModuleLookup, AModulesFolderEndsInASeparator) {
    const std::wstring folder = ModuleFolder(GetModuleHandleW(L"kernel32.dll"));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
}

}  // namespace
