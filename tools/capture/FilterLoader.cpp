#include "FilterLoader.h"

#include "ErrorText.h"
#include "HalcyraControl.h"
#include "Results.h"

namespace {

const wchar_t ModuleFile[] = L"halcyra.ax";

std::wstring ModuleFolder(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace

FilterLoader::~FilterLoader() {
    if (module_ != nullptr) FreeLibrary(module_);
}

HRESULT FilterLoader::Create(ComPtr<IBaseFilter>* filter, std::wstring* origin) {
    RETURN_HR_IF(E_POINTER, filter == nullptr || origin == nullptr);
    const HRESULT registered = CoCreateInstance(CLSID_OsprelFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                filter->put_void());
    if (SUCCEEDED(registered)) {
        *origin = L"using the registered filter";
        return registered;
    }
    const std::wstring path = ProgramFolder() + ModuleFile;
    const std::wstring registry = registered == REGDB_E_CLASSNOTREG
                                      ? L"the filter is not registered"
                                      : L"the registered filter cannot be created (" + ErrorText(registered) + L")";
    const HRESULT loaded = CreateFromModule(path, filter);
    if (SUCCEEDED(loaded)) {
        *origin = registry + L"; using " + path;
        return loaded;
    }
    *origin = registry + L", and " + path + L" does not give it: " + ErrorText(loaded);
    return registered == REGDB_E_CLASSNOTREG ? loaded : registered;
}

HRESULT FilterLoader::CreateFromModule(const std::wstring& path, ComPtr<IBaseFilter>* filter) {
    if (module_ == nullptr) {
        module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        RETURN_HR_IF(HResultFromLastError(), module_ == nullptr);
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    RETURN_HR_IF(HResultFromLastError(), getClassObject == nullptr);
    ComPtr<IClassFactory> factory;
    RETURN_IF_FAILED(getClassObject(CLSID_OsprelFilter, IID_IClassFactory, factory.put_void()));
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter->put_void());
}

std::wstring ProgramFolder() { return ModuleFolder(nullptr); }

std::wstring ModuleFolderOf(IUnknown* object) {
    HMODULE module = nullptr;
    const auto methods = *reinterpret_cast<LPCWSTR*>(object);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            methods, &module)) {
        return std::wstring();
    }
    return ModuleFolder(module);
}
