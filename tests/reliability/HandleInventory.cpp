/*
 * Finds the process's open handles by trying each possible value and naming the kind of those that
 * answer. NewHandles then compares two such maps and puts the difference into text for a failure
 * message.
 */
#include "HandleInventory.h"

#include "ModuleLookup.h"

#include <winternl.h>

#include <cstdio>

namespace {

constexpr ULONG_PTR LastProbedHandle = 0x10000;
// The kind of object: ObjectTypeInformation, which begins with the type's name.
constexpr int TypeInformationClass = 2;

using QueryObject = NTSTATUS(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

std::string KindOf(HANDLE handle) {
    static const auto query = ProcAddress<QueryObject>(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject");
    alignas(8) BYTE information[512];
    if (query == nullptr || query(handle, TypeInformationClass, information, sizeof information, nullptr) != 0) {
        return "?";
    }
    // The characters lie in the same buffer behind this header. Length counts bytes, not
    // characters: 10 for the five letters of Event.
    const auto& name = *reinterpret_cast<const UNICODE_STRING*>(information);
    std::string kind;
    for (USHORT i = 0; i < name.Length / sizeof(WCHAR); ++i) kind += static_cast<char>(name.Buffer[i]);
    return kind;
}

}  // namespace

HandleInventory TakeHandleInventory() {
    HandleInventory inventory;
    // Handle values are multiples of four, so this probes 4 up to 0xFFFC.
    for (ULONG_PTR value = 4; value < LastProbedHandle; value += 4) {
        DWORD flags = 0;
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags)) inventory[value] = KindOf(handle);
    }
    return inventory;
}

std::string NewHandles(const HandleInventory& before, const HandleInventory& after) {
    std::string text;
    for (const auto& [value, kind] : after) {
        // A value that was closed and reused for another kind counts as new.
        if (before.count(value) != 0 && before.at(value) == kind) continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s%s 0x%lx", text.empty() ? "" : ", ", kind.c_str(),
                      static_cast<unsigned long>(value));
        text += item;
    }
    return text.empty() ? "none" : text;
}
