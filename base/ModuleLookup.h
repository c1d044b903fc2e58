// What a loaded module exports, and where its file lies.
#pragma once

#include <windows.h>

#include <string>

// The exported function of that name as the caller's function type, or null.
template <class Function>
Function ProcAddress(HMODULE module, const char* name) {
    // Through void (*)(): the one function pointer type that converts to any other
    // without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The folder of the module's file (null: the program's), with a trailing backslash;
// empty when the system cannot tell.
std::wstring ModuleFolder(HMODULE module);
// The folder of the module whose image holds the address.
std::wstring ModuleFolderAt(const void* address);
// The folder of the module that holds this code: the one this library is linked into,
// wherever it was loaded from.
std::wstring ThisModuleFolder();
