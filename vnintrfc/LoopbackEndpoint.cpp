#include "LoopbackEndpoint.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <audioclient.h>

#include <vector>

namespace {

const std::wstring kMonitorPrefix = L"Monitor of ";

// What a platform without loopback answers (measured under Wine: Initialize accepts the
// flag, GetService then refuses the capture client).
bool IsNoLoopback(HRESULT result) {
    return result == AUDCLNT_E_WRONG_ENDPOINT_TYPE;
}

bool IsMonitorOf(const EndpointInfo& capture, const std::wstring& renderName) {
    return capture.Name == kMonitorPrefix + renderName;
}

// The recording device that carries what the render device plays. A default render
// device that is the sound server's alias of its default sink (Wine names it after the
// server, "PulseAudio") has no monitor of its own name: when exactly one other render
// device has a monitor, that one is the sink it stands for.
HRESULT FindMonitor(IMMDeviceEnumerator* enumerator, IMMDevice* render, std::wstring* monitorId) {
    std::vector<EndpointInfo> captures;
    std::vector<EndpointInfo> renders;
    RETURN_IF_FAILED(ListCaptureEndpoints(&captures));
    RETURN_IF_FAILED(ListRenderEndpoints(&renders));
    const std::wstring renderId = EndpointId(render);
    const std::wstring renderName = EndpointName(render);
    for (const EndpointInfo& capture : captures) {
        if (IsMonitorOf(capture, renderName)) {
            *monitorId = capture.Id;
            return S_OK;
        }
    }
    ComPtr<IMMDevice> defaultRender;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, defaultRender.put())) ||
        EndpointId(defaultRender.get()) != renderId) {
        return VN_E_NO_LOOPBACK;
    }
    std::vector<std::wstring> others;
    for (const EndpointInfo& other : renders) {
        if (other.Id == renderId) continue;
        for (const EndpointInfo& capture : captures) {
            if (IsMonitorOf(capture, other.Name)) others.push_back(capture.Id);
        }
    }
    RETURN_HR_IF(VN_E_NO_LOOPBACK, others.size() != 1);
    *monitorId = others.front();
    return S_OK;
}

}  // namespace

std::wstring LoopbackName(const std::wstring& renderName) { return renderName + L" (loopback)"; }

HRESULT LoopbackOpener::Open(DWORD sampleRate, HANDLE samplesReady, std::unique_ptr<CaptureEndpoint>* out) {
    return OpenWithEnumerator(enumerators_, [&](IMMDeviceEnumerator* enumerator) {
        return OpenWith(enumerator, sampleRate, samplesReady, out);
    });
}

HRESULT LoopbackOpener::OpenWith(IMMDeviceEnumerator* enumerator, DWORD sampleRate, HANDLE samplesReady,
                                 std::unique_ptr<CaptureEndpoint>* out) {
    ComPtr<IMMDevice> render;
    RETURN_IF_FAILED(FindEndpoint(enumerator, eRender, index_, &deviceId_, &render));
    const HRESULT loopback =
        OpenEndpointStream(render.get(), AUDCLNT_STREAMFLAGS_LOOPBACK, sampleRate, wantedPeriod_, samplesReady, out);
    throughMonitor_ = false;
    if (!IsNoLoopback(loopback)) return loopback;
    std::wstring monitorId;
    RETURN_IF_FAILED(FindMonitor(enumerator, render.get(), &monitorId));
    WasapiOpener monitor(monitorId, wantedPeriod_, enumerators_);
    RETURN_IF_FAILED(monitor.Open(sampleRate, samplesReady, out));
    throughMonitor_ = true;
    return S_OK;
}
