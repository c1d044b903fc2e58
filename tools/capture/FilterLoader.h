// Creates the Varnock Halcyra Filter: through the COM registry when it is registered,
// otherwise from halcyra.ax in the tool's own folder through its DllGetClassObject.
// A module loaded that way stays loaded until the loader is destroyed, which must be
// after the last object from it is released.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "MediaGraphHost.h"

#include <string>

class FilterLoader {
public:
    FilterLoader() = default;
    FilterLoader(const FilterLoader&) = delete;
    FilterLoader& operator=(const FilterLoader&) = delete;

    // On success, origin says where the filter came from; on failure, what was tried.
    HRESULT Create(ComPtr<IBaseFilter>* filter, std::wstring* origin);

private:
    HRESULT CreateFromModule(const std::wstring& path, ComPtr<IBaseFilter>* filter);

    UniqueModule module_;
};

// The module file that the class is registered with (InprocServer32), or empty.
std::wstring RegisteredModule(REFCLSID classId);
// True when the registered module of the class is not there (its folder moved or deleted).
bool RegisteredModuleMissing(REFCLSID classId);
// What to do about a registration whose module is missing.
std::wstring MissingModuleRemedy();

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();
// The folder of the module whose code the object runs (the file its method table lies
// in), with a trailing backslash; empty when the system cannot tell.
std::wstring ModuleFolderOf(IUnknown* object);
