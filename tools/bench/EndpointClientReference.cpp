#include "EndpointClientReference.h"

#include "ComPtr.h"
#include "Handles.h"
#include "PlatformSamples.h"
#include "Results.h"
#include "ReferenceTime.h"
#include "Timing.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <vfwmsgs.h>

namespace {

// The platform's default buffer for the engine's period.
constexpr REFERENCE_TIME kBuffer = 0;

class BareClient {
public:
    HRESULT Open() {
        ComPtr<IMMDeviceEnumerator> enumerator;
        RETURN_IF_FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                          __uuidof(IMMDeviceEnumerator), enumerator.put_void()));
        ComPtr<IMMDevice> device;
        if (FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put()))) {
            return VFW_E_NO_CAPTURE_HARDWARE;
        }
        RETURN_IF_FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr, client_.put_void()));
        WAVEFORMATEX* format = nullptr;
        RETURN_IF_FAILED(client_->GetMixFormat(&format));
        sampleRate_ = format->nSamplesPerSec;
        frameBytes_ = format->nBlockAlign;
        const HRESULT initialised = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                                        kBuffer, 0, format, nullptr);
        CoTaskMemFree(format);
        RETURN_IF_FAILED(initialised);
        ready_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        RETURN_HR_IF(HRESULT_FROM_WIN32(GetLastError()), !ready_);
        RETURN_IF_FAILED(client_->SetEventHandle(ready_.get()));
        return client_->GetService(__uuidof(IAudioCaptureClient), capture_.put_void());
    }

    IAudioClient* Client() const { return client_.get(); }

    // Waits for the packet event and takes every packet ready: their frames, and the
    // delay of each from its position stamp when delays is given. With an allocator,
    // each packet is copied into one of its samples, which is then released, as a
    // source filter hands it on. False on a failure or when no event came within the
    // hang guard.
    bool TakePackets(UINT64* frames, std::vector<double>* delays, IMemAllocator* handOver = nullptr) {
        if (WaitForSingleObject(ready_.get(), kHangGuardMs) != WAIT_OBJECT_0) return false;
        for (;;) {
            BYTE* data = nullptr;
            UINT32 count = 0;
            DWORD flags = 0;
            UINT64 position = 0;
            UINT64 stamp = 0;
            const HRESULT got = capture_->GetBuffer(&data, &count, &flags, &position, &stamp);
            if (FAILED(got)) return false;
            if (got == AUDCLNT_S_BUFFER_EMPTY) return true;
            const INT64 now = PerformanceTimeNow();
            if (delays != nullptr && stamp != 0) delays->push_back(MillisecondsOf(now - static_cast<INT64>(stamp)));
            *frames += count;
            if (handOver != nullptr && !HandOverToSample(handOver, data, static_cast<long>(count * frameBytes_))) {
                return false;
            }
            if (FAILED(capture_->ReleaseBuffer(count))) return false;
        }
    }

    DWORD SampleRate() const { return sampleRate_; }
    DWORD FrameBytes() const { return frameBytes_; }

private:
    ComPtr<IAudioClient> client_;
    ComPtr<IAudioCaptureClient> capture_;
    UniqueHandle ready_;
    DWORD sampleRate_ = 0;
    DWORD frameBytes_ = 0;
};

}  // namespace

HRESULT RunEndpointClient(double seconds, bool handOver, EndpointClientResult* result) {
    *result = EndpointClientResult();
    BareClient client;
    RETURN_IF_FAILED(client.Open());
    ComPtr<IMemAllocator> allocator;
    // Samples of one default period of the client's format.
    if (handOver) {
        RETURN_IF_FAILED(
            CommitPlatformAllocator(static_cast<long>(client.SampleRate() / 100 * client.FrameBytes()), &allocator));
    }
    RETURN_IF_FAILED(client.Client()->Start());
    // The first packets pay for the stream's start; the window begins after them.
    UINT64 frames = 0;
    while (frames < client.SampleRate() / 5) {
        if (!client.TakePackets(&frames, nullptr)) return E_FAIL;
    }
    frames = 0;
    const CpuMeter meter;
    const INT64 end = PerformanceTimeNow() + static_cast<INT64>(seconds * kTicksPerSecond);
    result->PacketDelaysMs.reserve(static_cast<size_t>(seconds * 200));
    while (PerformanceTimeNow() < end) {
        if (!client.TakePackets(&frames, &result->PacketDelaysMs, allocator.get())) return E_FAIL;
    }
    result->Cpu = meter.Spent();
    result->AudioSeconds = static_cast<double>(frames) / client.SampleRate();
    return client.Client()->Stop();
}

HRESULT MeasureClientStarts(size_t cycles, ClientStarts* starts) {
    for (size_t cycle = 0; cycle < cycles; ++cycle) {
        // A stream of its own each time, as the capture-device class opens its device at
        // each Pause.
        BareClient client;
        const INT64 opening = PerformanceTimeNow();
        RETURN_IF_FAILED(client.Open());
        const INT64 starting = PerformanceTimeNow();
        RETURN_IF_FAILED(client.Client()->Start());
        UINT64 frames = 0;
        while (frames == 0) {
            if (!client.TakePackets(&frames, nullptr)) return E_FAIL;
        }
        const INT64 first = PerformanceTimeNow();
        starts->FromOpen.push_back(MillisecondsOf(first - opening));
        starts->FromStart.push_back(MillisecondsOf(first - starting));
        RETURN_IF_FAILED(client.Client()->Stop());
        // Stopped a while, as a host between two recordings.
        Sleep(50);
    }
    return S_OK;
}
