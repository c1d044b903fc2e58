// The system's recording devices through the platform's shared-mode capture: the
// device enumerator, an event-driven audio client and its capture client.
#pragma once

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

// Opens the default recording device (index < 0) or the index-th active one. The
// first open fixes the device: a later one after a loss asks for the same device
// again, or, for the default, for whatever is the default then. A wanted period
// (100 ns) shorter than the device's default asks the audio engine for the shortest
// period it offers.
class WasapiOpener : public EndpointOpener {
public:
    WasapiOpener(int index, LONGLONG wantedPeriod) : index_(index), wantedPeriod_(wantedPeriod) {}
    // The active device with that identifier, and only that one.
    WasapiOpener(std::wstring deviceId, LONGLONG wantedPeriod)
        : index_(0), wantedPeriod_(wantedPeriod), deviceId_(std::move(deviceId)) {}

    HRESULT Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) override;
    // What Open would answer for that rate, found by initialising a stream in the same
    // mode and with the same conversion, which is then released unstarted: the
    // platform's format query is more lenient than its initialisation on some systems.
    // Initialises COM on the calling thread for the call when it has none.
    HRESULT Check(DWORD sampleRate);

private:
    // The chosen device's audio client initialised for the rate, with the format of
    // its packets.
    HRESULT Initialize(DWORD sampleRate, ComPtr<IMMDevice>* device, ComPtr<IAudioClient>* client,
                       std::vector<BYTE>* format);

    int index_;
    LONGLONG wantedPeriod_;
    std::wstring deviceId_;
};
