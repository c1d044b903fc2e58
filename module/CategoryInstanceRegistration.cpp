#include "CategoryInstanceRegistration.h"

#include "AllocationGuard.h"
#include "ClassIdText.h"
#include "ComPtr.h"
#include "Handles.h"
#include "Results.h"

namespace {

std::wstring CategoryInstancesKey(REFCLSID category) {
    WCHAR text[kClassIdUnits];
    StringFromGUID2(category, text, kClassIdUnits);
    return std::wstring(L"CLSID\\") + text + L"\\Instance";
}

bool InstanceIsOfClass(HKEY instances, const WCHAR* name, REFCLSID classId) {
    UniqueRegistryKey instance;
    if (RegOpenKeyExW(instances, name, 0, KEY_QUERY_VALUE, instance.put()) != ERROR_SUCCESS) return false;
    WCHAR text[kClassIdUnits + 1] = {};
    DWORD type = 0;
    DWORD bytes = sizeof text - sizeof(WCHAR);
    const LONG read =
        RegQueryValueExW(instance.get(), L"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    CLSID found = GUID_NULL;
    return read == ERROR_SUCCESS && type == REG_SZ && SUCCEEDED(CLSIDFromString(text, &found)) && found == classId;
}

// Every instance key of the class in the category. Removed here rather than by the
// mapper's UnregisterFilter: the runtime's 64-bit one, given a category and an
// instance that exists, does not keep the caller's callee-saved registers (measured:
// the register that held the mapper came back changed, and the next call crashed).
HRESULT RemoveRegisteredInstances(REFCLSID classId, REFCLSID category) {
    UniqueRegistryKey instances;
    const LONG opened =
        RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryInstancesKey(category).c_str(), 0, MAXIMUM_ALLOWED, instances.put());
    if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
    RETURN_IF_FAILED(HResultFromWin32(static_cast<DWORD>(opened)));
    std::vector<std::wstring> names;
    WCHAR name[MAX_PATH];
    DWORD length = MAX_PATH;
    for (DWORD index = 0;
         RegEnumKeyExW(instances.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = MAX_PATH) {
        if (InstanceIsOfClass(instances.get(), name, classId)) names.emplace_back(name);
    }
    LONG removed = ERROR_SUCCESS;
    for (const std::wstring& instance : names) {
        const LONG deleted = RegDeleteTreeW(instances.get(), instance.c_str());
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) removed = deleted;
    }
    return HResultFromWin32(static_cast<DWORD>(removed));
}

// The mapper creates the category's Instance key with the first instance; the last one
// gone, an Instance key that holds nothing else goes too.
HRESULT RemoveEmptyInstancesKey(REFCLSID category) {
    const std::wstring path = CategoryInstancesKey(category);
    DWORD subkeys = 0;
    DWORD values = 0;
    {
        UniqueRegistryKey instances;
        const LONG opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, instances.put());
        if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
        RETURN_IF_FAILED(HResultFromWin32(static_cast<DWORD>(opened)));
        RETURN_IF_FAILED(HResultFromWin32(static_cast<DWORD>(RegQueryInfoKeyW(
            instances.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
            nullptr))));
    }
    if (subkeys != 0 || values != 0) return S_OK;
    const LONG deleted = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    return deleted == ERROR_FILE_NOT_FOUND ? S_OK : HResultFromWin32(static_cast<DWORD>(deleted));
}

HRESULT RegisterInstance(REFCLSID classId, const CategoryInstanceSetup& setup, IFilterMapper2* mapper,
                         const CategoryInstance& instance) {
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = setup.Merit;
    filter.cPins = setup.PinCount;
    filter.rgPins = setup.Pins;
    ComPtr<IMoniker> moniker;
    RETURN_IF_FAILED(mapper->RegisterFilter(classId, instance.FriendlyName.c_str(), moniker.put(), setup.Category,
                                            instance.KeyName.c_str(), &filter));
    RETURN_HR_IF(E_UNEXPECTED, !moniker);
    ComPtr<IPropertyBag> bag;
    RETURN_IF_FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()));
    return instance.WriteProperties(bag.get());
}

}  // namespace

HRESULT UpdateCategoryInstances(REFCLSID classId, const CategoryInstanceSetup& setup, IFilterMapper2* mapper,
                                BOOL registering) {
    RETURN_HR_IF_NULL(E_POINTER, mapper);
    return GuardAllocation([&] {
        RETURN_IF_FAILED(RemoveRegisteredInstances(classId, *setup.Category));
        if (!registering) return RemoveEmptyInstancesKey(*setup.Category);
        for (const CategoryInstance& instance : setup.ListInstances()) {
            RETURN_IF_FAILED(RegisterInstance(classId, setup, mapper, instance));
        }
        return S_OK;
    });
}
