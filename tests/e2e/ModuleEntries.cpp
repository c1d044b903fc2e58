#include "ModuleEntries.h"

#include "FilterLoader.h"
#include "ModuleLookup.h"
#include "Results.h"

const wchar_t kModuleFile[] = L"halcyra.ax";

HMODULE LoadModuleBesideProgram() {
    return LoadLibraryExW((ProgramFolder() + kModuleFile).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HRESULT CallRegistrationEntry(const char* name) {
    const HMODULE module = LoadModuleBesideProgram();
    RETURN_HR_IF(HResultFromLastError(), module == nullptr);
    const LPFNCANUNLOADNOW entry = ProcAddress<LPFNCANUNLOADNOW>(module, name);
    const HRESULT hr = entry != nullptr ? entry() : E_NOINTERFACE;
    FreeLibrary(module);
    return hr;
}
