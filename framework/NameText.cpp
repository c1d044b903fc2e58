/*
 * Copies names into owned heap strings and into fixed-size fields, accepting null in both
 * directions.
 */
#include "NameText.h"

#include <cwchar>
#include <new>

std::unique_ptr<WCHAR[]> CopyName(const WCHAR* name) {
    if (name == nullptr) return nullptr;
    const std::size_t length = std::wcslen(name);
    std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[length + 1]);
    if (copy) std::wmemcpy(copy.get(), name, length + 1);
    return copy;
}

// capacity must be at least 1; with 4, "Audio" is cut to "Aud" plus the terminator.
void WriteNameField(WCHAR* field, std::size_t capacity, const WCHAR* name) {
    std::size_t length = 0;
    if (name != nullptr) {
        while (length + 1 < capacity && name[length] != L'\0') ++length;
        std::wmemcpy(field, name, length);
    }
    field[length] = L'\0';
}
