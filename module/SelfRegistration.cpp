#include "SelfRegistration.h"

#include "CategoryInstanceRegistration.h"
#include "ClassIdText.h"
#include "ComPtr.h"
#include "Handles.h"
#include "ModuleEntry.h"
#include "Results.h"

#include <cstring>
#include <initializer_list>

namespace {

// The key path and every text written go through one narrow buffer of this size.
constexpr int kTextBytes = MAX_PATH;
constexpr WCHAR kServerKeyName[] = L"InprocServer32";
constexpr WCHAR kThreadingModel[] = L"Both";

HRESULT FromRegistry(LONG error) { return HResultFromWin32(static_cast<DWORD>(error)); }

// ERROR_FILE_NOT_FOUND: the mapper had no entry for the filter, which counts as removed.
bool IsFilterNotRegistered(HRESULT result) { return result == FromRegistry(ERROR_FILE_NOT_FOUND); }

HRESULT TextTooLong() { return FromRegistry(ERROR_INSUFFICIENT_BUFFER); }

HRESULT CreateInprocObject(REFCLSID classId, REFIID iid, void** out) {
    return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// wsprintfA takes no buffer size, so a text is formatted only once it is known to fit,
// measured by the same conversion to the ANSI code page that "%ls" makes.
HRESULT CheckNarrowText(const WCHAR* text) {
    RETURN_HR_IF_NULL(E_POINTER, text);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    RETURN_HR_IF(TextTooLong(), bytes <= 0 || bytes > kTextBytes);
    return S_OK;
}

void FormatClassKey(REFCLSID classId, char (&path)[kTextBytes]) {
    WCHAR text[kClassIdUnits];
    StringFromGUID2(classId, text, kClassIdUnits);
    wsprintfA(path, "CLSID\\%ls", text);
}

// IFilterMapper takes by value what a pin record may leave null.
const GUID& GuidOrNull(const GUID* guid) { return guid != nullptr ? *guid : GUID_NULL; }

HRESULT RegisterPinsOneByOne(const FilterSetup& record, IFilterMapper* mapper) {
    const CLSID& classId = *record.ClassId;
    HRESULT result = mapper->RegisterFilter(classId, record.Name, record.Merit);
    for (DWORD pinIndex = 0; pinIndex < record.PinCount && SUCCEEDED(result); ++pinIndex) {
        const REGFILTERPINS& pin = record.Pins[pinIndex];
        result = mapper->RegisterPin(classId, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                     GuidOrNull(pin.clsConnectsToFilter), pin.strConnectsToPin);
        for (UINT typeIndex = 0; typeIndex < pin.nMediaTypes && SUCCEEDED(result); ++typeIndex) {
            const REGPINTYPES& type = pin.lpMediaType[typeIndex];
            result = mapper->RegisterPinType(classId, pin.strName, GuidOrNull(type.clsMajorType),
                                             GuidOrNull(type.clsMinorType));
        }
    }
    return result;
}

// The mapper is released here, before the caller lets the runtime free unused libraries.
HRESULT UpdateFilterEntries(BOOL registering) {
    ComPtr<IFilterMapper2> mapper2;
    ComPtr<IFilterMapper> mapper;
    HRESULT result = CreateFilterMapper(CLSID_FilterMapper2, IID_IFilterMapper2, mapper2.put_void());
    if (FAILED(result)) {
        result = CreateFilterMapper(CLSID_FilterMapper, IID_IFilterMapper, mapper.put_void());
        RETURN_IF_FAILED(result);
    }
    for (int index = 0; index < FactoryCount; ++index) {
        const FilterSetup* record = FactoryTable[index].SetupData;
        if (record == nullptr) continue;
        result = mapper2 ? RegisterWithMapper2(record, mapper2.get(), registering)
                         : RegisterWithMapper(record, mapper.get(), registering);
        RETURN_IF_FAILED(result);
    }
    if (!mapper2) return result;
    for (int index = 0; index < FactoryCount; ++index) {
        const FactoryEntry& row = FactoryTable[index];
        if (row.Instances == nullptr) continue;
        RETURN_IF_FAILED(UpdateCategoryInstances(*row.ClassId, *row.Instances, mapper2.get(), registering));
    }
    return result;
}

}  // namespace

CreateMapperFunction CreateFilterMapper = CreateInprocObject;
DeleteKeyFunction DeleteRegistryKey = RegDeleteKeyA;

HRESULT RegisterModule(BOOL registering) {
    char narrowPath[MAX_PATH];
    const DWORD length = GetModuleFileNameA(ModuleInstance, narrowPath, MAX_PATH);
    if (length == 0) return HResultFromLastError();
    // A path that fills the buffer may have been cut short; it is never registered.
    RETURN_HR_IF(TextTooLong(), length >= MAX_PATH);
    WCHAR path[MAX_PATH];
    RETURN_IF_WIN32_BOOL_FALSE(MultiByteToWideChar(CP_ACP, 0, narrowPath, -1, path, MAX_PATH));

    if (registering) RETURN_IF_FAILED(UpdateServerKeys(path, TRUE));

    const HRESULT init = CoInitialize(nullptr);
    const HRESULT result = UpdateFilterEntries(registering);
    CoFreeUnusedLibraries();
    if (SUCCEEDED(init)) CoUninitialize();

    if (FAILED(result) || registering) return result;
    return UpdateServerKeys(path, FALSE);
}

HRESULT UpdateServerKeys(const WCHAR* modulePath, BOOL registering) {
    HRESULT result = S_OK;
    for (int index = 0; index < FactoryCount; ++index) {
        const FactoryEntry& row = FactoryTable[index];
        result = registering ? WriteServerKeys(*row.ClassId, row.DisplayName, modulePath, kThreadingModel, kServerKeyName)
                             : RemoveServerKeys(*row.ClassId);
        RETURN_IF_FAILED(result);
    }
    return result;
}

HRESULT WriteServerKeys(REFCLSID classId, const WCHAR* name, const WCHAR* modulePath,
                        const WCHAR* threadingModel, const WCHAR* serverKeyName) {
    // Checked before anything is written, so a text that does not fit leaves no key behind.
    for (const WCHAR* text : {name, modulePath, threadingModel, serverKeyName}) {
        RETURN_IF_FAILED(CheckNarrowText(text));
    }

    char text[kTextBytes];
    FormatClassKey(classId, text);
    UniqueRegistryKey classKey;
    RETURN_IF_FAILED(FromRegistry(RegCreateKeyA(HKEY_CLASSES_ROOT, text, classKey.put())));
    wsprintfA(text, "%ls", name);
    RETURN_IF_FAILED(FromRegistry(RegSetValueA(classKey.get(), nullptr, REG_SZ, text, lstrlenA(text) + 1)));

    wsprintfA(text, "%ls", serverKeyName);
    UniqueRegistryKey serverKey;
    RETURN_IF_FAILED(FromRegistry(RegCreateKeyA(classKey.get(), text, serverKey.put())));
    wsprintfA(text, "%ls", modulePath);
    RETURN_IF_FAILED(FromRegistry(RegSetValueA(serverKey.get(), nullptr, REG_SZ, text, lstrlenA(text) + 1)));
    wsprintfA(text, "%ls", threadingModel);
    return FromRegistry(RegSetValueExA(serverKey.get(), "ThreadingModel", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1));
}

HRESULT RemoveServerKeys(REFCLSID classId) {
    char path[kTextBytes];
    FormatClassKey(classId, path);
    return DeleteKeyTree(HKEY_CLASSES_ROOT, path);
}

HRESULT DeleteKeyTree(HKEY parent, const char* name) {
    if (name == nullptr || name[0] == '\0') return E_FAIL;
    {
        UniqueRegistryKey key;
        const LONG opened = RegOpenKeyExA(parent, name, 0, MAXIMUM_ALLOWED, key.put());
        if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
        RETURN_IF_FAILED(FromRegistry(opened));
        // A subkey that stays comes back at index 0, so the walk ends at the first one that
        // could not be deleted. One whose name the narrow functions cannot spell opens as
        // missing; the second sighting ends the walk, and this key's deletion then fails.
        char subkey[kTextBytes];
        char previous[kTextBytes] = "";
        DWORD length = kTextBytes;
        while (RegEnumKeyExA(key.get(), 0, subkey, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               lstrcmpA(subkey, previous) != 0) {
            RETURN_IF_FAILED(DeleteKeyTree(key.get(), subkey));
            std::memcpy(previous, subkey, length + 1);
            length = kTextBytes;
        }
    }
    const LONG deleted = DeleteRegistryKey(parent, name);
    return deleted == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistry(deleted);
}

HRESULT RegisterWithMapper2(const FilterSetup* record, IFilterMapper2* mapper, BOOL registering) {
    if (record == nullptr) return S_FALSE;
    RETURN_HR_IF_NULL(E_POINTER, mapper);
    // Unregistered first, so registering twice leaves one entry.
    HRESULT result = mapper->UnregisterFilter(nullptr, nullptr, *record->ClassId);
    if (registering) {
        REGFILTER2 filter = {};
        filter.dwVersion = 1;
        filter.dwMerit = record->Merit;
        filter.cPins = record->PinCount;
        filter.rgPins = record->Pins;
        result = mapper->RegisterFilter(*record->ClassId, record->Name, nullptr, nullptr, nullptr, &filter);
    }
    return IsFilterNotRegistered(result) ? S_OK : result;
}

HRESULT RegisterWithMapper(const FilterSetup* record, IFilterMapper* mapper, BOOL registering) {
    if (record == nullptr) return S_FALSE;
    RETURN_HR_IF_NULL(E_POINTER, mapper);
    HRESULT result = mapper->UnregisterFilter(*record->ClassId);
    if (registering) result = RegisterPinsOneByOne(*record, mapper);
    return IsFilterNotRegistered(result) ? S_OK : result;
}
