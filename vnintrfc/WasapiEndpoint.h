// The system's recording devices through the platform's shared-mode capture: the
// device enumerator, an event-driven audio client and its capture client.
#pragma once

#include "CaptureEndpoint.h"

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
// again, or, for the default, for whatever is the default then.
class WasapiOpener : public EndpointOpener {
public:
    explicit WasapiOpener(int index) : index_(index) {}
    // The active device with that identifier, and only that one.
    explicit WasapiOpener(std::wstring deviceId) : index_(0), deviceId_(std::move(deviceId)) {}

    HRESULT Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) override;

private:
    int index_;
    std::wstring deviceId_;
};
