/*
 * Finds the module's own entries among the system's audio capture devices and turns them into
 * text. The listing walks the category's monikers, reads each one's property bag and keeps those
 * of the module's class; the description adds whether the registered modules are still there. A
 * failure on the way shortens or empties the list and is not reported, so a thread that has not
 * initialized COM gets an empty list too.
 */
#include "CaptureDeviceList.h"

#include "CaptureOptions.h"
#include "ClassIdText.h"
#include "ComPtr.h"
#include "FilterLoader.h"
#include "HalcyraControl.h"
#include "MediaGraphHost.h"
#include "Variant.h"

namespace {

// A value that is absent, not a string or a null string gives an empty text, so callers cannot
// tell these cases apart.
std::wstring BagText(IPropertyBag* bag, const wchar_t* name) {
    UniqueVariant value;
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, value.put(), nullptr)) && value->vt == VT_BSTR && value->bstrVal != nullptr) {
        text = value->bstrVal;
    }
    return text;
}

bool IsCaptureDevice(IPropertyBag* bag) {
    CLSID classId = GUID_NULL;
    // Compared as a parsed class id, so that the case of the hexadecimal digits in the bag does
    // not matter.
    return SUCCEEDED(CLSIDFromString(BagText(bag, L"CLSID").c_str(), &classId)) && classId == CLSID_HalcyraCaptureDevice;
}

std::wstring SourceText(const RegisteredCaptureDevice& device) {
    // Tested first, because Source holds nothing to rely on when reading it failed. After that an
    // endpoint id goes before the open value.
    if (!device.SourceReadable) return L"(no usable source in its property bag)";
    if (!device.Source.EndpointId.empty()) return L"endpoint " + device.Source.EndpointId;
    return DeviceSourceText(device.Source.OpenValue);
}

}  // namespace

std::vector<RegisteredCaptureDevice> ListRegisteredCaptureDevices() {
    std::vector<RegisteredCaptureDevice> devices;
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                enumerator.put_void()))) {
        return devices;
    }
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty.
    if (enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.put(), 0) != S_OK) return devices;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        // One entry that cannot be opened, or that belongs to another class, does not end the
        // walk.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void())) || !IsCaptureDevice(bag.get())) {
            continue;
        }
        RegisteredCaptureDevice device;
        device.FriendlyName = BagText(bag.get(), L"FriendlyName");
        // A device whose source cannot be read is still listed, and SourceText says so in place of
        // the source.
        device.SourceReadable = SUCCEEDED(ReadSourceFromBag(bag.get(), nullptr, &device.Source));
        devices.push_back(device);
    }
    return devices;
}

std::wstring DescribeRegisteredCaptureDevices() {
    std::wstring text;
    if (RegisteredModuleMissing(CLSID_OsprelFilter)) {
        // The filter has a class id of its own, so this line comes first whether or not any
        // capture devices follow.
        text += L"The registered filter's module " + RegisteredModule(CLSID_OsprelFilter) + L" is missing: " +
                MissingModuleRemedy() + L".\n";
    }
    const std::vector<RegisteredCaptureDevice> devices = ListRegisteredCaptureDevices();
    if (devices.empty()) {
        return text + L"No capture devices registered for other DirectShow programs (regsvr32 halcyra.ax registers "
                      L"them).\n";
    }
    // All the listed devices share one class and so one module: a single lookup holds for the
    // heading and for the mark on every line.
    const bool missing = RegisteredModuleMissing(CLSID_HalcyraCaptureDevice);
    const std::wstring module = RegisteredModule(CLSID_HalcyraCaptureDevice);
    text += L"Capture devices for any DirectShow program (" + module +
            (missing ? L", which is missing: " + MissingModuleRemedy() : std::wstring()) + L"):\n";
    for (const RegisteredCaptureDevice& device : devices) {
        text += L"  " + device.FriendlyName + L"  [" + SourceText(device) + L"]" +
                (missing ? L"  (module missing)" : L"") + L"\n";
    }
    return text;
}
