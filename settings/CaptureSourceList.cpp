#include "CaptureSourceList.h"

#include "CaptureDeviceRegistration.h"
#include "ComPtr.h"
#include "DeviceLibraryLoader.h"

std::vector<CaptureSourceChoice> ListCaptureSources() {
    std::vector<CaptureSourceChoice> sources;
    IRecordingDevice* created = nullptr;
    if (FAILED(CreateDeviceFromLibrary(&created))) return sources;
    ComPtr<IRecordingDevice> device;
    device.attach(created);
    UINT32 count = 0;
    if (FAILED(device->GetSourceCount(&count))) return sources;
    // The library numbers its system devices in the order that it lists their identifiers.
    const std::vector<CaptureEndpointName> endpoints = ListEndpoints();
    WCHAR name[VN_MAX_NAME] = {};
    for (UINT32 index = 0; index < count; ++index) {
        UINT32 openValue = 0;
        if (FAILED(device->GetSourceInfo(index, &openValue, name, VN_MAX_NAME))) continue;
        CaptureSourceChoice choice;
        choice.OpenValue = openValue;
        choice.Name = name;
        if (openValue >= VN_SOURCE_DEVICE(0) && openValue <= VN_SOURCE_DEVICE_LAST) {
            const size_t endpoint = openValue - VN_SOURCE_DEVICE(0);
            if (endpoint < endpoints.size()) choice.EndpointId = endpoints[endpoint].Id;
        }
        sources.push_back(std::move(choice));
    }
    return sources;
}
