// What a render (playback) device plays, as a capture stream: the audio engine's
// loopback of the device where the platform offers it; where it does not but lists
// the device's monitor as a recording device ("Monitor of <device>", as a PulseAudio
// server does), that monitor; otherwise VN_E_NO_LOOPBACK.
#pragma once

#include "WasapiEndpoint.h"

#include <atomic>
#include <string>

// Opens the loopback of the default render device (index < 0), of the index-th active
// one, or of the active one with that identifier. As with WasapiOpener, the first open
// fixes an index's device, and the default is looked up again at each open.
class LoopbackOpener : public EndpointOpener {
public:
    // Open takes its enumerator from enumerators where one is given (see EnumeratorCache).
    LoopbackOpener(int index, std::wstring deviceId, LONGLONG wantedPeriod, EnumeratorCache* enumerators = nullptr)
        : index_(index), wantedPeriod_(wantedPeriod), enumerators_(enumerators), deviceId_(std::move(deviceId)) {}

    HRESULT Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) override;
    // Whether the newest open records the monitor in place of a loopback.
    bool ThroughMonitor() const { return throughMonitor_; }

private:
    HRESULT OpenWith(IMMDeviceEnumerator* enumerator, DWORD sampleRate, HANDLE samplesReady,
                     std::unique_ptr<CaptureEndpoint>* out);

    int index_;
    LONGLONG wantedPeriod_;
    EnumeratorCache* enumerators_;
    std::wstring deviceId_;
    std::atomic<bool> throughMonitor_{false};
};

// The name of the loopback source of a render device of that name.
std::wstring LoopbackName(const std::wstring& renderName);
