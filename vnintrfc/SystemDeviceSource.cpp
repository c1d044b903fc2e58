#include "SystemDeviceSource.h"

#include "ComApartment.h"
#include "PcmSamples.h"
#include "ProAudioPriority.h"
#include "ProcessStatistics.h"
#include "Results.h"
#include "VNIntrfc.h"

#include <audioclient.h>

#include <algorithm>
#include <new>

namespace {

constexpr INT64 kTicksPerSecond = 10000000;

UINT64 FramesOver(INT64 ticks, DWORD sampleRate) {
    if (ticks <= 0) return 0;
    return static_cast<UINT64>(ticks / kTicksPerSecond) * sampleRate +
           static_cast<UINT64>(ticks % kTicksPerSecond) * sampleRate / kTicksPerSecond;
}

}  // namespace

SystemDeviceSource::SystemDeviceSource(CaptureRing& ring, SourceStatus& status, PacingClock& clock,
                                       std::unique_ptr<EndpointOpener> opener, const PcmLayout& format,
                                       DeviceTiming timing)
    : ring_(ring), status_(status), clock_(clock), opener_(std::move(opener)), format_(format), timing_(timing) {}

SystemDeviceSource::~SystemDeviceSource() { Stop(); }

HRESULT SystemDeviceSource::Start() {
    // Auto-reset: one wake consumes the signal, so Drain has to empty the whole queue. started_ is
    // manual-reset and stays set for the second look below.
    samplesReady_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    started_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    RETURN_HR_IF(HResultFromLastError(), !samplesReady_ || !started_);
    RETURN_IF_FAILED((thread_.Start<SystemDeviceSource, &SystemDeviceSource::Run>(this)));
    // The thread either reports its first open or ends.
    const HANDLE waits[] = {started_.get(), thread_.Thread()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // A thread that reports a failed open and ends leaves both handles signalled, so the event and
    // the result decide here, not the index of the wait.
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
    dataEnd_ = clock_.Now();
    SetEvent(started_.get());
    if (FAILED(startResult_)) return;
    while (Capture()) {
        endpoint_.reset();
        BeginLoss();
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
        // At least 1, since Drain would never advance with parts of 0 frames. 1056 frames of 4
        // bytes give a 4224-byte buffer.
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
    ULONGLONG lastReady = GetTickCount64();
    for (;;) {
        const DWORD woken =
            WaitForMultipleObjects(2, waits, FALSE, lost_ ? timing_.SilenceStepMs : timing_.WatchdogMs);
        if (woken == WAIT_OBJECT_0) return false;
        if (woken == WAIT_OBJECT_0 + 1) {
            if (FAILED(Drain())) return true;
            lastReady = GetTickCount64();
            continue;
        }
        if (woken != WAIT_TIMEOUT || !lost_) return true;
        // Reopened, but nothing delivered yet: the loss goes on.
        FillLostTime(clock_.Now() - StepTicks(), false);
        if (GetTickCount64() - lastReady >= timing_.WatchdogMs) return true;
    }
}

HRESULT SystemDeviceSource::Drain() {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 position = 0;
    HRESULT result;
    while ((result = endpoint_->NextPacket(&data, &frames, &flags, &position)) == S_OK) {
        if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) {
            InterlockedIncrement(&status_.Discontinuities);
            ++ProcessTotals().Discontinuities;
        }
        const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
        if (silent) {
            InterlockedIncrement(&status_.SilentPackets);
            ++ProcessTotals().SilentPackets;
        }
        // The packet's frames end now.
        const INT64 now = clock_.Now();
        if (lost_) EndLoss(now - static_cast<INT64>(frames) * kTicksPerSecond / format_.SampleRate);
        const UINT32 frameBytes = endpoint_->Format().nBlockAlign;
        for (UINT32 done = 0; done < frames;) {
            const UINT32 part = std::min(frames - done, convertedFrames_);
            if (silent) {
                WriteSilence(format_, converted_.data(), part);
            } else {
                converter_.Convert(data + static_cast<size_t>(done) * frameBytes, part, converted_.data());
            }
            ring_.Write(converted_.data(), part, now, static_cast<INT64>(position));
            done += part;
        }
        dataEnd_ = now;
        RETURN_IF_FAILED(endpoint_->ReleasePacket(frames));
    }
    return result;
}

bool SystemDeviceSource::Reopen() {
    ULONGLONG lastTry = GetTickCount64();
    for (;;) {
        if (WaitForSingleObject(thread_.StopEvent(), timing_.SilenceStepMs) == WAIT_OBJECT_0) return false;
        FillLostTime(clock_.Now() - StepTicks(), false);
        if (GetTickCount64() - lastTry < timing_.RetryMs) continue;
        if (SUCCEEDED(OpenStream())) return true;
        lastTry = GetTickCount64();
    }
}

INT64 SystemDeviceSource::StepTicks() const {
    return static_cast<INT64>(timing_.SilenceStepMs) * kTicksPerSecond / 1000;
}

void SystemDeviceSource::BeginLoss() {
    if (lost_) return;
    lost_ = true;
    lossSilence_ = 0;
    const UINT64 firstFrame = ring_.Counters().FramesCaptured;
    lossIndex_ = status_.Losses.Begin(firstFrame);
    processLossIndex_ = ProcessTotals().Losses.Begin(firstFrame);
}

void SystemDeviceSource::FillLostTime(INT64 until, bool all) {
    const UINT64 due = FramesOver(until - dataEnd_, format_.SampleRate);
    if (due <= lossSilence_) return;
    UINT64 frames = due - lossSilence_;
    // What does not fit now comes at the next step, once the reader has made room.
    if (!all) frames = std::min<UINT64>(frames, ring_.FreeFrames());
    if (frames == 0) return;
    ring_.WriteSilence(frames, SilentByte(format_), until);
    lossSilence_ += frames;
    status_.Losses.AddSilence(lossIndex_, frames);
    ProcessTotals().Losses.AddSilence(processLossIndex_, frames);
}

void SystemDeviceSource::EndLoss(INT64 dataStart) {
    FillLostTime(dataStart, true);
    status_.Losses.End(lossIndex_);
    ProcessTotals().Losses.End(processLossIndex_);
    lost_ = false;
}
