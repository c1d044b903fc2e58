#include "FilterLoader.h"

#include "ErrorText.h"
#include "HalcyraControl.h"
#include "ModuleLookup.h"
#include "Results.h"

#include <cwchar>

namespace {

const wchar_t ModuleFile[] = L"halcyra.ax";

}  // namespace

HRESULT FilterLoader::Create(ComPtr<IBaseFilter>* filter, std::wstring* origin) {
    RETURN_HR_IF(E_POINTER, filter == nullptr || origin == nullptr);
    const HRESULT registered = CoCreateInstance(CLSID_OsprelFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                filter->put_void());
    if (SUCCEEDED(registered)) {
        *origin = L"using the registered filter";
        return registered;
    }
    const std::wstring path = ProgramFolder() + ModuleFile;
    std::wstring registry = L"the filter is not registered";
    if (RegisteredModuleMissing(CLSID_OsprelFilter)) {
        registry = L"the registered filter's module " + RegisteredModule(CLSID_OsprelFilter) + L" is missing (" +
                   MissingModuleRemedy() + L")";
    } else if (registered != REGDB_E_CLASSNOTREG) {
        registry = L"the registered filter cannot be created (" + ErrorText(registered) + L")";
    }
    const HRESULT loaded = CreateFromModule(path, filter);
    if (SUCCEEDED(loaded)) {
        *origin = registry + L"; using " + path;
        return loaded;
    }
    *origin = registry + L", and " + path + L" does not give it: " + ErrorText(loaded);
    return registered == REGDB_E_CLASSNOTREG ? loaded : registered;
}

HRESULT FilterLoader::CreateFromModule(const std::wstring& path, ComPtr<IBaseFilter>* filter) {
    if (!module_) {
        module_.reset(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        RETURN_HR_IF(HResultFromLastError(), !module_);
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject = ProcAddress<GetClassObject>(module_.get(), "DllGetClassObject");
    RETURN_HR_IF(HResultFromLastError(), getClassObject == nullptr);
    ComPtr<IClassFactory> factory;
    RETURN_IF_FAILED(getClassObject(CLSID_OsprelFilter, IID_IClassFactory, factory.put_void()));
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter->put_void());
}

std::wstring RegisteredModule(REFCLSID classId) {
    WCHAR text[39];
    StringFromGUID2(classId, text, 39);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    DWORD bytes = 0;
    // A REG_EXPAND_SZ is expanded and read as REG_SZ.
    const DWORD types = RRF_RT_REG_SZ;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, types, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return {};
    std::wstring path(bytes / sizeof(WCHAR), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, types, nullptr, &path[0], &bytes) != ERROR_SUCCESS) return {};
    path.resize(wcsnlen(path.c_str(), path.size()));
    return path;
}

bool RegisteredModuleMissing(REFCLSID classId) {
    const std::wstring path = RegisteredModule(classId);
    return !path.empty() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::wstring MissingModuleRemedy() {
    return L"its folder was moved or deleted: register halcyra.ax again where it is now, or remove the entries with "
           L"regsvr32 /u";
}

std::wstring ProgramFolder() { return ModuleFolder(nullptr); }

std::wstring ModuleFolderOf(IUnknown* object) { return ModuleFolderAt(*reinterpret_cast<const void* const*>(object)); }
