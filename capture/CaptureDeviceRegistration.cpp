/*
 * Keeps the registry's list of this class's audio capture devices in step with the sources present
 * at the moment of registration. UpdateCaptureDeviceInstances first removes the instances that are
 * there, then lists the endpoints through the device library, gives each source a distinct name
 * and registers it. Registering one instance takes two steps: the filter mapper creates it and
 * returns a moniker, and the moniker's property bag receives the source, which the filter's Load
 * reads later. CreateCaptureDevice stands apart from this and makes the filter object itself.
 */
#include "CaptureDeviceRegistration.h"

#include "CaptureDeviceFilter.h"
#include "ComPtr.h"
#include "OsprelFilterRegistration.h"
#include "DeviceLibraryLoader.h"
#include "Handles.h"
#include "Results.h"

#include <algorithm>
#include <new>
#include <set>

const WCHAR CaptureDeviceDisplayName[] = L"Varnock Halcyra Capture Device";

namespace {

constexpr WCHAR kNamePrefix[] = L"Varnock Halcyra (";
// Endpoint identifiers are far shorter than this.
constexpr UINT32 kLongestId = 1024;
// A class identifier in braces takes 38 characters, and one more ends the string.
constexpr int kClassIdUnits = 39;

// What is the text inside the parentheses of the instance's name; OpenValue is what its bag will
// hold.
struct FixedSource {
    const WCHAR* What;
    DWORD OpenValue;
};
const FixedSource kFixedSources[] = {
    {L"default recording device", VN_SOURCE_DEFAULT_DEVICE},
    {L"test signal", VN_SOURCE_TEST_SIGNAL},
    {L"WAV replay", VN_SOURCE_WAV_FILE},
};

std::wstring InstanceName(const std::wstring& what) { return kNamePrefix + what + L")"; }

// A registry key name cannot hold a backslash.
std::wstring InstanceKeyName(std::wstring friendlyName) {
    // A device called "Line\Mic" gets a key with "Line/Mic", while its friendly name keeps the
    // backslash.
    std::replace(friendlyName.begin(), friendlyName.end(), L'\\', L'/');
    return friendlyName;
}

std::wstring CategoryInstancesKey() {
    WCHAR category[kClassIdUnits];
    StringFromGUID2(CLSID_AudioInputDeviceCategory, category, kClassIdUnits);
    return std::wstring(L"CLSID\\") + category + L"\\Instance";
}

// The class is judged by the stored CLSID value, not by the key's name. A key that cannot be
// opened, or whose value is missing, of another type or malformed, counts as foreign and is left
// alone.
bool InstanceIsOfClass(HKEY instances, const WCHAR* name) {
    UniqueRegistryKey instance;
    if (RegOpenKeyExW(instances, name, 0, KEY_QUERY_VALUE, instance.put()) != ERROR_SUCCESS) return false;
    WCHAR text[kClassIdUnits + 1] = {};
    DWORD type = 0;
    // The query may fill one unit less than the zeroed array holds, 78 of its 80 bytes, because a
    // registry string can be stored without its terminator. The last unit stays zero and ends the
    // text.
    DWORD bytes = sizeof text - sizeof(WCHAR);
    const LONG read =
        RegQueryValueExW(instance.get(), L"CLSID", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    CLSID classId = GUID_NULL;
    return read == ERROR_SUCCESS && type == REG_SZ && SUCCEEDED(CLSIDFromString(text, &classId)) &&
           classId == CLSID_HalcyraCaptureDevice;
}

// Every instance key of this class in the category. Removed here rather than by the
// mapper's UnregisterFilter: the runtime's 64-bit one, given a category and an
// instance that exists, does not keep the caller's callee-saved registers (measured:
// the register that held the mapper came back changed, and the next call crashed).
HRESULT RemoveRegisteredInstances() {
    UniqueRegistryKey instances;
    const LONG opened =
        RegOpenKeyExW(HKEY_CLASSES_ROOT, CategoryInstancesKey().c_str(), 0, MAXIMUM_ALLOWED, instances.put());
    // No key for the category's instances means that there is nothing to remove.
    if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
    RETURN_IF_FAILED(HResultFromWin32(static_cast<DWORD>(opened)));
    // The names are collected before anything is deleted: deleting during the enumeration would
    // shift the indexes and skip keys.
    std::vector<std::wstring> names;
    WCHAR name[MAX_PATH];
    DWORD length = MAX_PATH;
    // The call replaces length with the length of the name it found, so it is set back to the full
    // capacity for the next round.
    for (DWORD index = 0; RegEnumKeyExW(instances.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = MAX_PATH) {
        if (InstanceIsOfClass(instances.get(), name)) names.emplace_back(name);
    }
    LONG removed = ERROR_SUCCESS;
    for (const std::wstring& instance : names) {
        const LONG deleted = RegDeleteTreeW(instances.get(), instance.c_str());
        // One key that resists does not keep the others from being removed; the last failure is
        // reported at the end. A key that has vanished meanwhile counts as removed.
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) removed = deleted;
    }
    return HResultFromWin32(static_cast<DWORD>(removed));
}

}  // namespace

std::vector<CaptureEndpointName> ListEndpoints() {
    std::vector<CaptureEndpointName> endpoints;
    IRecordingDevice* created = nullptr;
    if (FAILED(CreateDeviceFromLibrary(&created))) return endpoints;
    ComPtr<IRecordingDevice> device;
    // Takes over the reference that the creation returned, so the device is released on each way
    // out.
    device.attach(created);
    ComPtr<IRecordingDeviceSetup> setup;
    UINT32 count = 0;
    if (FAILED(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void())) ||
        FAILED(setup->GetEndpointCount(&count))) {
        return endpoints;
    }
    std::vector<WCHAR> id(kLongestId);
    std::vector<WCHAR> name(VN_MAX_NAME);
    for (UINT32 index = 0; index < count; ++index) {
        // An endpoint whose details cannot be read is left out, and the rest are still listed.
        if (SUCCEEDED(setup->GetEndpointInfo(index, id.data(), kLongestId, name.data(), VN_MAX_NAME))) {
            endpoints.push_back({id.data(), name.data()});
        }
    }
    return endpoints;
}

namespace {

HRESULT RegisterInstance(IFilterMapper2* mapper, const CaptureDeviceInstance& instance) {
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    // Keeps the filter graph from choosing this filter by itself when it looks for one to connect;
    // hosts find it through the category.
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins = 1;
    filter.rgPins = &OsprelFilterPins;
    ComPtr<IMoniker> moniker;
    RETURN_IF_FAILED(mapper->RegisterFilter(CLSID_HalcyraCaptureDevice, instance.FriendlyName.c_str(), moniker.put(),
                                            &CLSID_AudioInputDeviceCategory,
                                            InstanceKeyName(instance.FriendlyName).c_str(), &filter));
    RETURN_HR_IF(E_UNEXPECTED, !moniker);
    ComPtr<IPropertyBag> bag;
    // The bag belongs to the instance just registered. The device enumerator hands the same values
    // to the filter's Load.
    RETURN_IF_FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()));
    return WriteSourceToBag(bag.get(), instance.Source);
}

}  // namespace

CRefObject* CreateCaptureDevice(IUnknown* outer, HRESULT* status) {
    auto* filter = new (std::nothrow) CCaptureDeviceFilter(outer, status);
    // The constructor reports through status too, so a caller has to look at status even when it
    // gets a filter back.
    if (filter == nullptr) *status = E_OUTOFMEMORY;
    return filter;
}

std::vector<CaptureDeviceInstance> CaptureDeviceInstances(const std::vector<CaptureEndpointName>& endpoints) {
    std::vector<CaptureDeviceInstance> instances;
    std::set<std::wstring> taken;
    const auto add = [&](const std::wstring& what, const CaptureDeviceSource& source) {
        std::wstring name = InstanceName(what);
        // Names are compared in the form of their registry keys, because "A\B" and "A/B" differ as
        // friendly names but would share one key. The second of two endpoints called "Mic" becomes
        // "Varnock Halcyra (Mic #2)", a third one "#3".
        for (int number = 2; !taken.insert(InstanceKeyName(name)).second; ++number) {
            name = InstanceName(what + L" #" + std::to_wstring(number));
        }
        instances.push_back({name, source});
    };
    // The fixed sources come first, so their names stay free of numbers whatever the endpoints are
    // called.
    for (const FixedSource& fixed : kFixedSources) {
        CaptureDeviceSource source;
        source.OpenValue = fixed.OpenValue;
        add(fixed.What, source);
    }
    for (const CaptureEndpointName& endpoint : endpoints) {
        CaptureDeviceSource source;
        source.EndpointId = endpoint.Id;
        add(endpoint.Name, source);
    }
    return instances;
}

HRESULT UpdateCaptureDeviceInstances(IFilterMapper2* mapper, BOOL registering) {
    RETURN_HR_IF_NULL(E_POINTER, mapper);
    // Building the names and lists can throw, and an exception must not leave through a function
    // that answers with an HRESULT.
    try {
        RETURN_IF_FAILED(RemoveRegisteredInstances());
        if (!registering) return S_OK;
        for (const CaptureDeviceInstance& instance : CaptureDeviceInstances(ListEndpoints())) {
            // The first failure ends the loop. Instances registered before it stay until the next
            // call removes them.
            RETURN_IF_FAILED(RegisterInstance(mapper, instance));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
