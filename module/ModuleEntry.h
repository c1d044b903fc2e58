// The module's face to the loader and to the COM runtime: the load-time entry, the
// instance handle that registration needs, and the four exports. They live in one
// object file with DllMain, which the loader's start-up code pulls into every module
// DLL; the .def file alone would not pull them out of the static library.
#pragma once

#include <windows.h>

// Stored at process attach; registration reads the module's file name from it.
extern HINSTANCE ModuleInstance;

// Gives every row of the factory table with an InitFunction its load or unload call.
void CallRowInitializers(BOOL loading);

// The loader's entry (through DllMain); returns TRUE whatever the reason.
BOOL WINAPI ModuleEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Exports, named in the module's .def file.
extern "C" {
HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out);
HRESULT WINAPI DllCanUnloadNow();
HRESULT WINAPI DllRegisterServer();
HRESULT WINAPI DllUnregisterServer();
}
