// Filter and pin names: the owned copy each object keeps, and the fixed-size field
// of PIN_INFO and FILTER_INFO that the platform reads them from.
#pragma once

#include <windows.h>
#include <cstddef>
#include <memory>

// A module-heap copy with its terminator; null for no name or a failed allocation.
std::unique_ptr<WCHAR[]> CopyName(const WCHAR* name);

// Copies at most capacity - 1 characters and always terminates within the field;
// no name gives the empty string.
void WriteNameField(WCHAR* field, std::size_t capacity, const WCHAR* name);
