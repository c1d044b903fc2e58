#include "CaptureDeviceRegistration.h"

#include "AllocationGuard.h"
#include "CaptureDeviceFilter.h"
#include "OsprelFilterRegistration.h"

#include <algorithm>
#include <new>
#include <set>

const WCHAR CaptureDeviceDisplayName[] = L"Varnock Halcyra Capture Device";

namespace {

constexpr WCHAR kNamePrefix[] = L"Varnock Halcyra (";

struct FixedSource {
    const WCHAR* What;
    DWORD OpenValue;
};
const FixedSource kFixedSources[] = {
    {L"default recording device", VN_SOURCE_DEFAULT_DEVICE},
    {L"test signal", VN_SOURCE_TEST_SIGNAL},
    {L"WAV replay", VN_SOURCE_WAV_FILE},
    {L"what you hear", VN_SOURCE_LOOPBACK},
};

std::wstring InstanceName(const std::wstring& what) { return kNamePrefix + what + L")"; }

// A registry key name cannot hold a backslash.
std::wstring InstanceKeyName(std::wstring friendlyName) {
    std::replace(friendlyName.begin(), friendlyName.end(), L'\\', L'/');
    return friendlyName;
}

// The instances of this moment, with the endpoints that the device library lists now.
std::vector<CategoryInstance> CurrentInstances() {
    std::vector<DeviceEndpointInfo> endpoints;
    std::vector<DeviceEndpointInfo> renderEndpoints;
    if (const DeviceLibraryClient* library = DeviceLibraryBesideThisModule()) {
        library->ListEndpoints(&endpoints);
        library->ListRenderEndpoints(&renderEndpoints);
    }
    std::vector<CategoryInstance> instances;
    for (const CaptureDeviceInstance& device : CaptureDeviceInstances(endpoints, renderEndpoints)) {
        const RecordingSourceChoice source = device.Source;
        instances.push_back({device.FriendlyName, InstanceKeyName(device.FriendlyName),
                             [source](IPropertyBag* bag) { return WriteSourceToBag(bag, source); }});
    }
    return instances;
}

}  // namespace

CRefObject* CreateCaptureDevice(IUnknown* outer, HRESULT* status) {
    auto* filter = new (std::nothrow) CCaptureDeviceFilter(outer, status);
    if (filter == nullptr) *status = E_OUTOFMEMORY;
    return filter;
}

const CategoryInstanceSetup CaptureDeviceInstanceSetup = {&CLSID_AudioInputDeviceCategory, MERIT_DO_NOT_USE, 1,
                                                          &OsprelFilterPins, CurrentInstances};

std::vector<CaptureDeviceInstance> CaptureDeviceInstances(const std::vector<DeviceEndpointInfo>& endpoints,
                                                          const std::vector<DeviceEndpointInfo>& renderEndpoints) {
    std::vector<CaptureDeviceInstance> instances;
    std::set<std::wstring> taken;
    const auto add = [&](const std::wstring& what, const RecordingSourceChoice& source) {
        std::wstring name = InstanceName(what);
        for (int number = 2; !taken.insert(InstanceKeyName(name)).second; ++number) {
            name = InstanceName(what + L" #" + std::to_wstring(number));
        }
        instances.push_back({name, source});
    };
    for (const FixedSource& fixed : kFixedSources) {
        RecordingSourceChoice source;
        source.OpenValue = fixed.OpenValue;
        add(fixed.What, source);
    }
    for (const DeviceEndpointInfo& endpoint : endpoints) {
        RecordingSourceChoice source;
        source.EndpointId = endpoint.Id;
        add(endpoint.Name, source);
    }
    for (const DeviceEndpointInfo& endpoint : renderEndpoints) {
        RecordingSourceChoice source;
        source.EndpointId = endpoint.Id;
        add(L"what you hear: " + endpoint.Name, source);
    }
    return instances;
}
