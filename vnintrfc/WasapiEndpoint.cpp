#include "WasapiEndpoint.h"

#include "ComApartment.h"
#include "ComPtr.h"
#include "Results.h"
#include "VNIntrfc.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <cstring>
#include <vector>

namespace {

// Not in every toolchain's headers.
constexpr DWORD kAutoConvertPcm = 0x80000000;
constexpr DWORD kSrcDefaultQuality = 0x08000000;
// The device's friendly name, PKEY_Device_FriendlyName.
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// The engine's own buffer; the ring behind it holds the rest.
constexpr REFERENCE_TIME kEngineBuffer = 1000000;

struct TaskMemory {
    ~TaskMemory() { CoTaskMemFree(pointer); }
    void* pointer = nullptr;
};

std::wstring FriendlyName(IMMDevice* device) {
    ComPtr<IPropertyStore> properties;
    std::wstring name = L"Recording device";
    if (FAILED(device->OpenPropertyStore(STGM_READ, properties.put()))) return name;
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(properties->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
        name = value.pwszVal;
    }
    PropVariantClear(&value);
    return name;
}

std::wstring DeviceId(IMMDevice* device) {
    TaskMemory id;
    if (FAILED(device->GetId(reinterpret_cast<LPWSTR*>(&id.pointer)))) return {};
    return static_cast<LPWSTR>(id.pointer);
}

HRESULT CreateEnumerator(ComPtr<IMMDeviceEnumerator>* enumerator) {
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                            __uuidof(IMMDeviceEnumerator), enumerator->put_void());
}

HRESULT ActiveEndpoints(IMMDeviceEnumerator* enumerator, ComPtr<IMMDeviceCollection>* collection, UINT* count) {
    RETURN_IF_FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection->put()));
    return (*collection)->GetCount(count);
}

// Looked for among the active ones: the runtime's GetDevice and GetState still report a
// device of its sound server as active after the server dropped it (measured), while
// its enumeration is up to date.
HRESULT FindActiveEndpoint(IMMDeviceEnumerator* enumerator, const std::wstring& id, ComPtr<IMMDevice>* device) {
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    RETURN_IF_FAILED(ActiveEndpoints(enumerator, &collection, &count));
    for (UINT index = 0; index < count; ++index) {
        RETURN_IF_FAILED(collection->Item(index, device->put()));
        if (DeviceId(device->get()) == id) return S_OK;
    }
    device->reset();
    return VN_E_NO_DEVICE;
}

class WasapiEndpoint : public CaptureEndpoint {
public:
    WasapiEndpoint(ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture, std::vector<BYTE> format,
                   UINT32 bufferFrames, std::wstring name)
        : client_(std::move(client)),
          capture_(std::move(capture)),
          format_(std::move(format)),
          bufferFrames_(bufferFrames),
          name_(std::move(name)) {}
    ~WasapiEndpoint() override { client_->Stop(); }

    const WAVEFORMATEX& Format() const override { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }
    UINT32 BufferFrames() const override { return bufferFrames_; }
    std::wstring Name() const override { return name_; }
    HRESULT Start() override { return client_->Start(); }
    HRESULT NextPacket(BYTE** data, UINT32* frames, DWORD* flags) override {
        return capture_->GetBuffer(data, frames, flags, nullptr, nullptr);
    }
    HRESULT ReleasePacket(UINT32 frames) override { return capture_->ReleaseBuffer(frames); }

private:
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioCaptureClient> capture_;
    std::vector<BYTE> format_;
    UINT32 bufferFrames_;
    std::wstring name_;
};

// The device's own format at the wanted rate; the platform's converter meets the rate.
std::vector<BYTE> FormatAtRate(const WAVEFORMATEX& mix, DWORD sampleRate) {
    const BYTE* raw = reinterpret_cast<const BYTE*>(&mix);
    std::vector<BYTE> format(raw, raw + sizeof(WAVEFORMATEX) + mix.cbSize);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(format.data());
    wave->nSamplesPerSec = sampleRate;
    wave->nAvgBytesPerSec = sampleRate * wave->nBlockAlign;
    return format;
}

}  // namespace

HRESULT ListCaptureEndpoints(std::vector<EndpointInfo>* endpoints) {
    ComApartment apartment;
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(CreateEnumerator(&enumerator));
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    RETURN_IF_FAILED(ActiveEndpoints(enumerator.get(), &collection, &count));
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> device;
        RETURN_IF_FAILED(collection->Item(index, device.put()));
        endpoints->push_back({DeviceId(device.get()), FriendlyName(device.get())});
    }
    return S_OK;
}

HRESULT WasapiOpener::Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(CreateEnumerator(&enumerator));
    ComPtr<IMMDevice> device;
    if (index_ < 0) {
        RETURN_IF_FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put()));
    } else if (deviceId_.empty()) {
        ComPtr<IMMDeviceCollection> collection;
        UINT count = 0;
        RETURN_IF_FAILED(ActiveEndpoints(enumerator.get(), &collection, &count));
        RETURN_HR_IF(VN_E_NO_DEVICE, static_cast<UINT>(index_) >= count);
        RETURN_IF_FAILED(collection->Item(index_, device.put()));
        deviceId_ = DeviceId(device.get());
    } else {
        RETURN_IF_FAILED(FindActiveEndpoint(enumerator.get(), deviceId_, &device));
    }

    ComPtr<IAudioClient> client;
    RETURN_IF_FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr, client.put_void()));
    TaskMemory mix;
    RETURN_IF_FAILED(client->GetMixFormat(reinterpret_cast<WAVEFORMATEX**>(&mix.pointer)));
    std::vector<BYTE> format = FormatAtRate(*static_cast<WAVEFORMATEX*>(mix.pointer), sampleRate);
    const bool convertRate = static_cast<WAVEFORMATEX*>(mix.pointer)->nSamplesPerSec != sampleRate;
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (convertRate ? kAutoConvertPcm | kSrcDefaultQuality : 0);
    const HRESULT initialised = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kEngineBuffer, 0,
                                                   reinterpret_cast<WAVEFORMATEX*>(format.data()), nullptr);
    if (FAILED(initialised) && convertRate &&
        (initialised == AUDCLNT_E_UNSUPPORTED_FORMAT || initialised == E_INVALIDARG)) {
        return VN_E_RATE_UNSUPPORTED;
    }
    RETURN_IF_FAILED(initialised);
    RETURN_IF_FAILED(client->SetEventHandle(samplesReady));
    UINT32 bufferFrames = 0;
    RETURN_IF_FAILED(client->GetBufferSize(&bufferFrames));
    ComPtr<IAudioCaptureClient> capture;
    RETURN_IF_FAILED(client->GetService(__uuidof(IAudioCaptureClient), capture.put_void()));
    out->reset(new WasapiEndpoint(std::move(client), std::move(capture), std::move(format), bufferFrames,
                                  FriendlyName(device.get())));
    return S_OK;
}
