// The system's recording devices through the platform's shared-mode capture: the
// device enumerator, an event-driven audio client and its capture client.
#pragma once

#include "EnumeratorCache.h"
#include "CaptureEndpoint.h"

#include "ComPtr.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <string>
#include <vector>

struct EndpointInfo {
    std::wstring Id;
    std::wstring Name;
};

// The active recording devices in the system's order. Initialises COM on the calling
// thread for the call when it has none.
HRESULT ListCaptureEndpoints(std::vector<EndpointInfo>* endpoints);
// The active render (playback) devices, as ListCaptureEndpoints.
HRESULT ListRenderEndpoints(std::vector<EndpointInfo>* endpoints);
// Whether the device of that identifier, active or not, plays rather than records.
bool IsRenderEndpoint(const std::wstring& id);

// What the loopback opener shares with the recording devices' opener.
HRESULT CreateDeviceEnumerator(ComPtr<IMMDeviceEnumerator>* enumerator);
std::wstring EndpointName(IMMDevice* device);
std::wstring EndpointId(IMMDevice* device);
// The default device of that flow (index < 0 and no identifier), the active one with
// that identifier, or the index-th active one, whose identifier it then fixes.
HRESULT FindEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow, int index, std::wstring* id,
                     ComPtr<IMMDevice>* device);
// An event-driven shared stream of the device at the wanted rate, with streamFlags
// (AUDCLNT_STREAMFLAGS_LOOPBACK for a render device) added to the event flag. It is
// named after the device (a loopback as LoopbackName gives).
HRESULT OpenEndpointStream(IMMDevice* device, DWORD streamFlags, DWORD sampleRate, LONGLONG wantedPeriod,
                           HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out);
// The same stream initialised and not yet given its event: what an open would answer.
HRESULT InitializeEndpointStream(IMMDevice* device, DWORD streamFlags, DWORD sampleRate, LONGLONG wantedPeriod,
                                 ComPtr<IAudioClient>* client, std::vector<BYTE>* format);

// Opens the default recording device (index < 0) or the index-th active one. The
// first open fixes the device: a later one after a loss asks for the same device
// again, or, for the default, for whatever is the default then. A wanted period
// (100 ns) shorter than the device's default asks the audio engine for the shortest
// period it offers.
class WasapiOpener : public EndpointOpener {
public:
    // Open takes its enumerator from enumerators where one is given (see EnumeratorCache).
    WasapiOpener(int index, LONGLONG wantedPeriod, EnumeratorCache* enumerators = nullptr)
        : index_(index), wantedPeriod_(wantedPeriod), enumerators_(enumerators) {}
    // The active device with that identifier, and only that one.
    WasapiOpener(std::wstring deviceId, LONGLONG wantedPeriod, EnumeratorCache* enumerators = nullptr)
        : index_(0), wantedPeriod_(wantedPeriod), enumerators_(enumerators), deviceId_(std::move(deviceId)) {}

    HRESULT Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) override;
    // What Open would answer for that rate, found by initialising a stream in the same
    // mode and with the same conversion, which is then released unstarted: the
    // platform's format query is more lenient than its initialisation on some systems.
    // Initialises COM on the calling thread for the call when it has none.
    HRESULT Check(DWORD sampleRate);

private:
    int index_;
    LONGLONG wantedPeriod_;
    EnumeratorCache* enumerators_;
    std::wstring deviceId_;
};
