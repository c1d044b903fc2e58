/*
 * Finds an active recording or playback device and turns it into an event-driven shared-mode
 * capture stream. An open runs in a fixed order: the device is looked up, an audio client is
 * activated and initialised at the wanted rate, the event, buffer size and capture service are
 * fetched from it, and the result is handed out unstarted. A check takes the same path and stops
 * after the initialisation. Both write a device chosen by index back to the opener's identifier,
 * which later lookups use instead of the index.
 */
#include "WasapiEndpoint.h"

#include "LoopbackEndpoint.h"

#include "ComApartment.h"
#include "ComPtr.h"
#include "Handles.h"
#include "ReferenceTime.h"
#include "Results.h"
#include "Variant.h"
#include "VNIntrfc.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <cstring>
#include <vector>

namespace {

// Not in every toolchain's headers.
constexpr DWORD kAutoConvertPcm = 0x80000000;
// Matters only together with kAutoConvertPcm: it picks a better rate converter than the plain one,
// at some processing cost.
constexpr DWORD kSrcDefaultQuality = 0x08000000;
// The device's friendly name, PKEY_Device_FriendlyName.
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// The engine's own buffer; the ring behind it holds the rest.
constexpr REFERENCE_TIME kEngineBuffer = 100 * kTicksPerMillisecond;

// The count belongs to this one collection, a snapshot, so an index below it stays meaningful for
// that collection even if devices come and go meanwhile.
HRESULT ActiveEndpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow, ComPtr<IMMDeviceCollection>* collection,
                        UINT* count) {
    RETURN_IF_FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection->put()));
    return (*collection)->GetCount(count);
}

// Looked for among the active ones: the runtime's GetDevice and GetState still report a
// device of its sound server as active after the server dropped it (measured), while
// its enumeration is up to date.
HRESULT FindActiveEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow, const std::wstring& id,
                           ComPtr<IMMDevice>* device) {
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    RETURN_IF_FAILED(ActiveEndpoints(enumerator, flow, &collection, &count));
    for (UINT index = 0; index < count; ++index) {
        RETURN_IF_FAILED(collection->Item(index, device->put()));
        // An identifier that cannot be read comes back empty and matches nothing here, as
        // FindEndpoint calls this for non-empty identifiers only.
        if (EndpointId(device->get()) == id) return S_OK;
    }
    // Without this the caller would be left holding the last device looked at, which is not the
    // one asked for.
    device->reset();
    return VN_E_NO_DEVICE;
}

// Appends to the list without clearing it, and a failure part-way leaves the devices added so far.
HRESULT ListEndpoints(EDataFlow flow, std::vector<EndpointInfo>* endpoints) {
    // Declared first so that it is destroyed last: the COM pointers below must be released before
    // the thread's COM goes.
    ComApartment apartment;
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(CreateDeviceEnumerator(&enumerator));
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    RETURN_IF_FAILED(ActiveEndpoints(enumerator.get(), flow, &collection, &count));
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> device;
        RETURN_IF_FAILED(collection->Item(index, device.put()));
        endpoints->push_back({EndpointId(device.get()), EndpointName(device.get())});
    }
    return S_OK;
}

// One opened stream, built only after each step of OpenEndpointStream has succeeded, so its
// methods use the pointers without testing them. A packet from NextPacket has to be given back
// through ReleasePacket before the next is asked for.
class WasapiEndpoint : public CaptureEndpoint {
public:
    WasapiEndpoint(ComPtr<IMMDevice> device, ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture,
                   std::vector<BYTE> format, UINT32 bufferFrames, bool loopback)
        : device_(std::move(device)),
          client_(std::move(client)),
          capture_(std::move(capture)),
          format_(std::move(format)),
          bufferFrames_(bufferFrames),
          loopback_(loopback) {}
    // Stopping a stream that was never started is harmless: the client answers S_FALSE.
    ~WasapiEndpoint() override { client_->Stop(); }

    // A view into format_, so it is valid only as long as the endpoint.
    const WAVEFORMATEX& Format() const override { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }
    UINT32 BufferFrames() const override { return bufferFrames_; }
    // Asked of the device when wanted: the lookup takes longer than a stream's start
    // here, and the first packet need not wait for it.
    std::wstring Name() const override {
        const std::wstring name = EndpointName(device_.get());
        return loopback_ ? LoopbackName(name) : name;
    }
    // A loopback stream delivers no packets while nothing plays on the device, so silence there is
    // no sign of a lost device.
    bool SendsNothingWhileQuiet() const override { return loopback_; }
    HRESULT Start() override { return client_->Start(); }
    // An empty buffer is reported as AUDCLNT_S_BUFFER_EMPTY, which is a success code: SUCCEEDED
    // alone does not mean that there is a packet. The position is zeroed first so that the caller
    // reads no leftover value when the call writes none.
    HRESULT NextPacket(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position) override {
        *position = 0;
        return capture_->GetBuffer(data, frames, flags, nullptr, position);
    }
    HRESULT ReleasePacket(UINT32 frames) override { return capture_->ReleaseBuffer(frames); }

private:
    ComPtr<IMMDevice> device_;
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioCaptureClient> capture_;
    // Bytes rather than a WAVEFORMATEX, because the structure is followed by cbSize more bytes.
    std::vector<BYTE> format_;
    UINT32 bufferFrames_;
    bool loopback_;
};

// The device's own format at the wanted rate; the platform's converter meets the rate.
std::vector<BYTE> FormatAtRate(const WAVEFORMATEX& mix, DWORD sampleRate) {
    const BYTE* raw = reinterpret_cast<const BYTE*>(&mix);
    // The extra bytes are copied too, or an extensible format would lose its channel mask and
    // subformat: with a cbSize of 22 this takes 18 + 22 = 40 bytes.
    std::vector<BYTE> format(raw, raw + sizeof(WAVEFORMATEX) + mix.cbSize);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(format.data());
    wave->nSamplesPerSec = sampleRate;
    // Has to follow the rate, or the format contradicts itself: 8-byte frames at 16000 Hz give
    // 128000 bytes a second.
    wave->nAvgBytesPerSec = sampleRate * wave->nBlockAlign;
    return format;
}

// False as well when the device does not tell its periods, which keeps the default. With a default
// of 100000 units (10 ms), a wanted 30000 (3 ms) is shorter and a wanted 100000 is not.
bool WantsShorterThanDefault(IAudioClient* client, LONGLONG wantedPeriod) {
    REFERENCE_TIME defaultPeriod = 0;
    REFERENCE_TIME minimumPeriod = 0;
    return SUCCEEDED(client->GetDevicePeriod(&defaultPeriod, &minimumPeriod)) && wantedPeriod < defaultPeriod;
}

// In frames; 0 when the engine offers nothing below its default.
UINT32 ShortestEnginePeriod(IAudioClient3* engine, const WAVEFORMATEX* format) {
    UINT32 defaultFrames = 0;
    UINT32 fundamentalFrames = 0;
    UINT32 minimumFrames = 0;
    UINT32 maximumFrames = 0;
    if (FAILED(engine->GetSharedModeEnginePeriod(format, &defaultFrames, &fundamentalFrames, &minimumFrames,
                                                 &maximumFrames))) {
        return 0;
    }
    // With a default of 480 frames and a minimum of 128, this gives 128; where both are 480 it
    // gives 0, and the caller takes the ordinary initialisation.
    return minimumFrames < defaultFrames ? minimumFrames : 0;
}

// Shared mode runs at the engine's period. IAudioClient3, where it answers, offers
// shorter ones, but takes no conversion flags, so a converted rate keeps the default.
// Where GetSharedModeEnginePeriod is E_NOTIMPL (Wine) the default stands too: the
// shorter minimum that GetDevicePeriod reports is for exclusive mode only.
HRESULT InitializeShared(IAudioClient* client, DWORD flags, bool convertRate, LONGLONG wantedPeriod,
                         WAVEFORMATEX* format) {
    ComPtr<IAudioClient3> engine;
    if (!convertRate && WantsShorterThanDefault(client, wantedPeriod) &&
        SUCCEEDED(client->QueryInterface(__uuidof(IAudioClient3), engine.put_void()))) {
        const UINT32 shortest = ShortestEnginePeriod(engine.get(), format);
        // The shortest period is used even if the wanted one lies between it and the default. A
        // failure here is not reported: the plain initialisation below is then tried on the same
        // client.
        if (shortest != 0 &&
            SUCCEEDED(engine->InitializeSharedAudioStream(flags, shortest, format, nullptr))) {
            return S_OK;
        }
    }
    // The period argument has to be 0 in shared mode. The buffer length is a request, and
    // OpenEndpointStream asks for the size actually granted.
    return client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kEngineBuffer, 0, format, nullptr);
}

}  // namespace

std::wstring EndpointName(IMMDevice* device) {
    ComPtr<IPropertyStore> properties;
    std::wstring name = L"Recording device";
    if (FAILED(device->OpenPropertyStore(STGM_READ, properties.put()))) return name;
    UniquePropVariant value;
    // A device without the property still answers with success and an empty variant, so the type
    // is checked before the string is read.
    if (SUCCEEDED(properties->GetValue(kFriendlyName, value.put())) && value->vt == VT_LPWSTR &&
        value->pwszVal != nullptr) {
        name = value->pwszVal;
    }
    return name;
}

// The platform allocates the string and leaves freeing it to the caller, hence the owner. An empty
// result means failure; FindEndpoint treats an empty identifier as none given.
std::wstring EndpointId(IMMDevice* device) {
    UniqueTaskMemory<WCHAR> id;
    if (FAILED(device->GetId(id.put()))) return {};
    return id.get();
}

// The enumerator is there whenever a sound system is, even one without devices; Wine's
// answers E_FAIL when none of its audio drivers reaches a sound server (measured), and
// a system without the class REGDB_E_CLASSNOTREG.
HRESULT CreateDeviceEnumerator(ComPtr<IMMDeviceEnumerator>* enumerator) {
    const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                        __uuidof(IMMDeviceEnumerator), enumerator->put_void());
    // Every failure but lack of memory is told as a missing sound system. That includes a thread
    // on which COM is not initialised, so callers have to see to COM first.
    return FAILED(hr) && hr != E_OUTOFMEMORY ? VN_E_NO_SOUND_SYSTEM : hr;
}

HRESULT ListCaptureEndpoints(std::vector<EndpointInfo>* endpoints) { return ListEndpoints(eCapture, endpoints); }

HRESULT ListRenderEndpoints(std::vector<EndpointInfo>* endpoints) { return ListEndpoints(eRender, endpoints); }

// An unknown identifier, or a failure at any step, answers false. GetDevice is used instead of the
// enumeration because it also finds devices that are not active.
bool IsRenderEndpoint(const std::wstring& id) {
    ComApartment apartment;
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDevice> device;
    ComPtr<IMMEndpoint> endpoint;
    EDataFlow flow = eCapture;
    return SUCCEEDED(CreateDeviceEnumerator(&enumerator)) &&
           SUCCEEDED(enumerator->GetDevice(id.c_str(), device.put())) &&
           SUCCEEDED(device->QueryInterface(__uuidof(IMMEndpoint), endpoint.put_void())) &&
           SUCCEEDED(endpoint->GetDataFlow(&flow)) && flow == eRender;
}

// The identifier wins over the index. With three devices and index 2, the first call notes the
// third one's identifier; if the first device is then unplugged, index 2 would be out of range,
// but the identifier still finds the right device. The default leaves the identifier empty, so
// each call follows the current default.
HRESULT FindEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow, int index, std::wstring* id,
                     ComPtr<IMMDevice>* device) {
    if (!id->empty()) return FindActiveEndpoint(enumerator, flow, *id, device);
    if (index < 0) return enumerator->GetDefaultAudioEndpoint(flow, eConsole, device->put());
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    RETURN_IF_FAILED(ActiveEndpoints(enumerator, flow, &collection, &count));
    // Negative indices returned above, so the cast cannot turn one into a huge number.
    RETURN_HR_IF(VN_E_NO_DEVICE, static_cast<UINT>(index) >= count);
    RETURN_IF_FAILED(collection->Item(index, device->put()));
    *id = EndpointId(device->get());
    return S_OK;
}

HRESULT InitializeEndpointStream(IMMDevice* device, DWORD streamFlags, DWORD sampleRate, LONGLONG wantedPeriod,
                                 ComPtr<IAudioClient>* client, std::vector<BYTE>* format) {
    // The client and format are the caller's, and may already be filled when a later step fails;
    // only the result tells whether they can be used.
    RETURN_IF_FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr, client->put_void()));
    UniqueTaskMemory<WAVEFORMATEX> mix;
    RETURN_IF_FAILED((*client)->GetMixFormat(mix.put()));
    *format = FormatAtRate(*mix.get(), sampleRate);
    const bool convertRate = mix.get()->nSamplesPerSec != sampleRate;
    // Conversion is asked for only when the rates differ, since it rules out the shorter engine
    // periods in InitializeShared.
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | streamFlags |
                        (convertRate ? kAutoConvertPcm | kSrcDefaultQuality : 0);
    const HRESULT initialised = InitializeShared(client->get(), flags, convertRate, wantedPeriod,
                                                 reinterpret_cast<WAVEFORMATEX*>(format->data()));
    // Apart from the rate, the format is the device's own, so with conversion on these two codes
    // are put down to the rate. Without conversion they are passed on unchanged.
    if (FAILED(initialised) && convertRate &&
        (initialised == AUDCLNT_E_UNSUPPORTED_FORMAT || initialised == E_INVALIDARG)) {
        return VN_E_RATE_UNSUPPORTED;
    }
    return initialised;
}

HRESULT OpenEndpointStream(IMMDevice* device, DWORD streamFlags, DWORD sampleRate, LONGLONG wantedPeriod,
                           HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) {
    ComPtr<IAudioClient> client;
    std::vector<BYTE> format;
    RETURN_IF_FAILED(InitializeEndpointStream(device, streamFlags, sampleRate, wantedPeriod, &client, &format));
    // An event-driven stream must have its event before it is started, and can take one only once
    // initialised. The endpoint neither keeps nor closes the handle; it stays the caller's.
    RETURN_IF_FAILED(client->SetEventHandle(samplesReady));
    UINT32 bufferFrames = 0;
    RETURN_IF_FAILED(client->GetBufferSize(&bufferFrames));
    ComPtr<IAudioCaptureClient> capture;
    RETURN_IF_FAILED(client->GetService(__uuidof(IAudioCaptureClient), capture.put_void()));
    const bool loopback = (streamFlags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
    out->reset(new WasapiEndpoint(ComPtr<IMMDevice>(device), std::move(client), std::move(capture), std::move(format),
                                  bufferFrames, loopback));
    return S_OK;
}

HRESULT WasapiOpener::Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) {
    return OpenWithEnumerator(enumerators_, [&](IMMDeviceEnumerator* enumerator) {
        ComPtr<IMMDevice> device;
        // deviceId_ is passed to be written as well as read: this is where a device chosen by
        // index becomes fixed for later opens.
        RETURN_IF_FAILED(FindEndpoint(enumerator, eCapture, index_, &deviceId_, &device));
        return OpenEndpointStream(device.get(), 0, sampleRate, wantedPeriod_, samplesReady, out);
    });
}

// Shares deviceId_ with Open, so a check by index also fixes the device that the next open will
// use.
HRESULT WasapiOpener::Check(DWORD sampleRate) {
    ComApartment apartment;
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(CreateDeviceEnumerator(&enumerator));
    ComPtr<IMMDevice> device;
    RETURN_IF_FAILED(FindEndpoint(enumerator.get(), eCapture, index_, &deviceId_, &device));
    ComPtr<IAudioClient> client;
    std::vector<BYTE> format;
    return InitializeEndpointStream(device.get(), 0, sampleRate, wantedPeriod_, &client, &format);
}
