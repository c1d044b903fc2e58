#include "FilterLoader.h"

#include "ErrorText.h"
#include "HalcyraControl.h"
#include "ModuleLookup.h"
#include "Results.h"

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

std::wstring ProgramFolder() { return ModuleFolder(nullptr); }

std::wstring ModuleFolderOf(IUnknown* object) { return ModuleFolderAt(*reinterpret_cast<const void* const*>(object)); }
