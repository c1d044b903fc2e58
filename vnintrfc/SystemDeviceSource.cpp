#include "SystemDeviceSource.h"

#include "ComApartment.h"
#include "ModuleLookup.h"
#include "ProcessStatistics.h"
#include "Results.h"
#include "VNIntrfc.h"

#include <audioclient.h>

#include <algorithm>
#include <new>

namespace {

// The platform's multimedia scheduling class, looked up at run time: not every
// system has it.
class ProAudioPriority {
public:
    ProAudioPriority() : avrt_(LoadLibraryW(L"avrt.dll")) {
        if (!avrt_) return;
        using Set = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
        const auto set = ProcAddress<Set>(avrt_.get(), "AvSetMmThreadCharacteristicsW");
        DWORD taskIndex = 0;
        if (set != nullptr) task_ = set(L"Pro Audio", &taskIndex);
    }
    ~ProAudioPriority() {
        if (task_ == nullptr) return;
        using Revert = BOOL(WINAPI*)(HANDLE);
        const auto revert = ProcAddress<Revert>(avrt_.get(), "AvRevertMmThreadCharacteristics");
        if (revert != nullptr) revert(task_);
    }
    ProAudioPriority(const ProAudioPriority&) = delete;
    ProAudioPriority& operator=(const ProAudioPriority&) = delete;

private:
    UniqueModule avrt_;
    // Not a handle to close: the scheduling class ends with its revert.
    HANDLE task_ = nullptr;
};

}  // namespace

SystemDeviceSource::SystemDeviceSource(CaptureRing& ring, SourceStatus& status, PacingClock& clock,
                                       std::unique_ptr<EndpointOpener> opener, const PcmFormat& format,
                                       DeviceTiming timing)
    : ring_(ring), status_(status), clock_(clock), opener_(std::move(opener)), format_(format), timing_(timing) {}

SystemDeviceSource::~SystemDeviceSource() { Stop(); }

HRESULT SystemDeviceSource::Start() {
    samplesReady_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    started_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !samplesReady_ || !started_);
    RETURN_IF_FAILED((thread_.Start<SystemDeviceSource, &SystemDeviceSource::Run>(this)));
    // The thread either reports its first open or ends.
    const HANDLE waits[] = {started_.get(), thread_.Thread()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (WaitForSingleObject(started_.get(), 0) != WAIT_OBJECT_0 || FAILED(startResult_)) {
        const HRESULT failure = FAILED(startResult_) ? startResult_ : E_FAIL;
        Stop();
        return failure;
    }
    return S_OK;
}

void SystemDeviceSource::Stop() { thread_.Stop(); }

std::wstring SystemDeviceSource::Name() const {
    SectionLock hold(nameLock_);
    return name_;
}

void SystemDeviceSource::Run() {
    ComApartment apartment;
    ProAudioPriority priority;
    startResult_ = OpenStream();
    SetEvent(started_.get());
    if (FAILED(startResult_)) return;
    while (Capture()) {
        endpoint_.reset();
        InterlockedIncrement(&status_.DeviceLosses);
        ++ProcessTotals().DeviceLosses;
        InterlockedExchange(&status_.State, VN_STATE_LOST);
        if (!Reopen()) break;
        InterlockedIncrement(&status_.Reopens);
        ++ProcessTotals().Reopens;
        InterlockedExchange(&status_.State, VN_STATE_RUNNING);
    }
    endpoint_.reset();
}

HRESULT SystemDeviceSource::OpenStream() {
    try {
        std::unique_ptr<CaptureEndpoint> endpoint;
        RETURN_IF_FAILED(opener_->Open(format_.SampleRate, samplesReady_.get(), &endpoint));
        RETURN_HR_IF(VN_E_DEVICE_FORMAT, !converter_.Configure(endpoint->Format(), format_));
        convertedFrames_ = std::max<UINT32>(endpoint->BufferFrames(), 1);
        converted_.resize(static_cast<size_t>(convertedFrames_) * format_.FrameBytes());
        RETURN_IF_FAILED(endpoint->Start());
        SectionLock hold(nameLock_);
        name_ = endpoint->Name();
        endpoint_ = std::move(endpoint);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

bool SystemDeviceSource::Capture() {
    const HANDLE waits[] = {thread_.StopEvent(), samplesReady_.get()};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, timing_.WatchdogMs);
        if (woken == WAIT_OBJECT_0) return false;
        if (woken != WAIT_OBJECT_0 + 1 || FAILED(Drain())) return true;
    }
}

HRESULT SystemDeviceSource::Drain() {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    HRESULT result;
    while ((result = endpoint_->NextPacket(&data, &frames, &flags)) == S_OK) {
        if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) {
            InterlockedIncrement(&status_.Discontinuities);
            ++ProcessTotals().Discontinuities;
        }
        const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
        if (silent) {
            InterlockedIncrement(&status_.SilentPackets);
            ++ProcessTotals().SilentPackets;
        }
        const UINT32 frameBytes = endpoint_->Format().nBlockAlign;
        for (UINT32 done = 0; done < frames;) {
            const UINT32 part = std::min(frames - done, convertedFrames_);
            if (silent) {
                WriteSilence(format_, converted_.data(), part);
            } else {
                converter_.Convert(data + static_cast<size_t>(done) * frameBytes, part, converted_.data());
            }
            ring_.Write(converted_.data(), part, clock_.Now());
            done += part;
        }
        RETURN_IF_FAILED(endpoint_->ReleasePacket(frames));
    }
    return result;
}

bool SystemDeviceSource::Reopen() {
    for (;;) {
        if (WaitForSingleObject(thread_.StopEvent(), timing_.RetryMs) == WAIT_OBJECT_0) return false;
        if (SUCCEEDED(OpenStream())) return true;
    }
}
