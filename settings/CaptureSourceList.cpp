#include "CaptureSourceList.h"

#include "DeviceLibraryClient.h"

std::vector<CaptureSourceChoice> ListCaptureSources() {
    std::vector<CaptureSourceChoice> sources;
    const DeviceLibraryClient* library = DeviceLibraryBesideThisModule();
    std::vector<DeviceSourceInfo> listed;
    if (library == nullptr || FAILED(library->ListSources(&listed))) return sources;
    // The library numbers its system devices in the order that it lists their identifiers.
    std::vector<DeviceEndpointInfo> endpoints;
    library->ListEndpoints(&endpoints);
    for (const DeviceSourceInfo& source : listed) {
        CaptureSourceChoice choice;
        choice.OpenValue = source.OpenValue;
        choice.Name = source.Name;
        if (VNIsSystemDeviceOpenValue(source.OpenValue)) {
            const size_t endpoint = source.OpenValue - VN_SOURCE_DEVICE(0);
            if (endpoint < endpoints.size()) choice.EndpointId = endpoints[endpoint].Id;
        }
        sources.push_back(std::move(choice));
    }
    return sources;
}
