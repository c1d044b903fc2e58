// The shipped module beside the test program, reached as regsvr32 and hosts without
// the registry reach it: loaded by path and called through its exports.
#pragma once

#include <windows.h>

extern const wchar_t kModuleFile[];

// The module loaded from beside this program; one reference for the caller.
HMODULE LoadModuleBesideProgram();
// A registration entry (DllRegisterServer, DllUnregisterServer), called as regsvr32
// calls it: the module loaded, the entry called, the module freed.
HRESULT CallRegistrationEntry(const char* name);
