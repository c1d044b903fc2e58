#include "EndpointFeed.h"

#include "AllocationGuard.h"
#include "Event.h"
#include "PcmSamples.h"
#include "ProAudioPriority.h"
#include "ReferenceTime.h"
#include "Results.h"
#include "VNIntrfc.h"

#include <audioclient.h>

#include <algorithm>
#include <new>

namespace {

// A closed stream and the event that it may still signal until it is gone.
struct ClosedStream : FeedLeftover {
    std::unique_ptr<CaptureEndpoint> Endpoint;
    UniqueHandle SamplesReady;
};

UINT64 FramesOver(INT64 ticks, DWORD sampleRate) {
    if (ticks <= 0) return 0;
    return static_cast<UINT64>(ticks / kTicksPerSecond) * sampleRate +
           static_cast<UINT64>(ticks % kTicksPerSecond) * sampleRate / kTicksPerSecond;
}

}  // namespace

EndpointFeed::EndpointFeed(CaptureRing& ring, CounterSink& counts, FeedState& state, PacingClock& clock,
                           FeedThread& thread, std::unique_ptr<EndpointOpener> opener, const PcmLayout& format,
                           DeviceTiming timing)
    : ring_(ring),
      counts_(counts),
      state_(state),
      clock_(clock),
      thread_(thread),
      opener_(std::move(opener)),
      format_(format),
      timing_(timing) {}

EndpointFeed::~EndpointFeed() { Stop(); }

HRESULT EndpointFeed::Start() {
    samplesReady_ = NewEvent(EventReset::Automatic);
    started_ = NewEvent(EventReset::Manual);
    RETURN_HR_IF(HResultFromLastError(), !samplesReady_ || !started_);
    RETURN_IF_FAILED((thread_.Start<EndpointFeed, &EndpointFeed::Run>(this)));
    // The feed either reports its first open or ends.
    const HANDLE waits[] = {started_.get(), thread_.Finished()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (WaitForSingleObject(started_.get(), 0) != WAIT_OBJECT_0 || FAILED(startResult_)) {
        const HRESULT failure = FAILED(startResult_) ? startResult_ : E_FAIL;
        Stop();
        return failure;
    }
    return S_OK;
}

void EndpointFeed::Stop() { thread_.Stop(); }

std::wstring EndpointFeed::Name() const {
    SectionLock hold(nameLock_);
    return name_;
}

void EndpointFeed::Run() {
    startResult_ = OpenStream();
    dataEnd_ = clock_.Now();
    SetEvent(started_.get());
    if (FAILED(startResult_)) return;
    // Registered once the stream runs: that costs about a millisecond here, which Open
    // need not wait for, and the first packet is a period away.
    const ProAudioPriority priority;
    while (Capture()) {
        endpoint_.reset();
        BeginLoss();
        state_ = VN_STATE_LOST;
        if (!Reopen()) break;
        counts_.Reopen();
        if (endpoint_->SendsNothingWhileQuiet()) {
            EndLoss(clock_.Now() - StepTicks());
            quiet_ = true;
        }
        state_ = VN_STATE_RUNNING;
    }
    // Stopped while the device was away: the loss ends with the stream.
    if (lost_) EndLoss();
    // The platform's release of a stream waits for its engine (about 10 ms here): the
    // thread does it once Stop has returned.
    std::unique_ptr<ClosedStream> closed(new (std::nothrow) ClosedStream);
    if (closed) {
        closed->Endpoint = std::move(endpoint_);
        closed->SamplesReady = std::move(samplesReady_);
        thread_.LeaveBehind(std::move(closed));
    }
    endpoint_.reset();
}

HRESULT EndpointFeed::OpenStream() {
    return GuardAllocation([&] {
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
    });
}

bool EndpointFeed::Capture() {
    const HANDLE waits[] = {thread_.StopEvent(), samplesReady_.get()};
    const bool loopback = endpoint_->SendsNothingWhileQuiet();
    // Timed from the last packet, not the last event: this runtime's engine sets the
    // event every period, also while its stream delivers nothing.
    ULONGLONG lastPacket = GetTickCount64();
    for (;;) {
        const DWORD timeout =
            lost_ || quiet_ ? timing_.SilenceStepMs : (loopback ? timing_.QuietMs : timing_.WatchdogMs);
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, timeout);
        if (woken == WAIT_OBJECT_0) return false;
        if (woken != WAIT_OBJECT_0 + 1 && woken != WAIT_TIMEOUT) return true;
        if (woken == WAIT_OBJECT_0 + 1) {
            UINT32 packets = 0;
            if (FAILED(Drain(&packets))) return true;
            if (packets != 0) {
                lastPacket = GetTickCount64();
                continue;
            }
        }
        // A time-out of the wait alone is as long as the limit of its state.
        const bool timedOut = woken == WAIT_TIMEOUT;
        const ULONGLONG silentMs = GetTickCount64() - lastPacket;
        if (loopback) {
            if (!quiet_ && !timedOut && silentMs < timing_.QuietMs) continue;
            quiet_ = true;
            FillGap(clock_.Now() - StepTicks(), false);
            continue;
        }
        if (!lost_) {
            if (timedOut || silentMs >= timing_.WatchdogMs) return true;
            continue;
        }
        // Reopened, but nothing delivered yet: the loss goes on.
        FillGap(clock_.Now() - StepTicks(), false);
        if (silentMs >= timing_.WatchdogMs) return true;
    }
}

HRESULT EndpointFeed::Drain(UINT32* packets) {
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    UINT64 position = 0;
    HRESULT result;
    while ((result = endpoint_->NextPacket(&data, &frames, &flags, &position)) == S_OK) {
        if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) counts_.Discontinuity();
        const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
        if (silent) counts_.SilentPacket();
        // The packet's frames end now.
        const INT64 now = clock_.Now();
        const INT64 start = now - static_cast<INT64>(frames) * kTicksPerSecond / format_.SampleRate;
        if (lost_) {
            EndLoss(start);
        } else if (quiet_) {
            FillGap(start, true);
        }
        quiet_ = false;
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
        gapSilence_ = 0;
        RETURN_IF_FAILED(endpoint_->ReleasePacket(frames));
        ++*packets;
    }
    return result;
}

bool EndpointFeed::Reopen() {
    ULONGLONG lastTry = GetTickCount64();
    for (;;) {
        if (WaitForSingleObject(thread_.StopEvent(), timing_.SilenceStepMs) == WAIT_OBJECT_0) return false;
        FillGap(clock_.Now() - StepTicks(), false);
        if (GetTickCount64() - lastTry < timing_.RetryMs) continue;
        if (SUCCEEDED(OpenStream())) return true;
        lastTry = GetTickCount64();
    }
}

INT64 EndpointFeed::StepTicks() const {
    return static_cast<INT64>(timing_.SilenceStepMs) * kTicksPerMillisecond;
}

void EndpointFeed::BeginLoss() {
    if (lost_) return;
    lost_ = true;
    quiet_ = false;
    loss_ = counts_.BeginLoss(ring_.Position().FramesCaptured);
}

void EndpointFeed::FillGap(INT64 until, bool all) {
    const UINT64 due = FramesOver(until - dataEnd_, format_.SampleRate);
    if (due <= gapSilence_) return;
    UINT64 frames = due - gapSilence_;
    // What does not fit now comes at the next step, once the reader has made room.
    if (!all) frames = std::min<UINT64>(frames, ring_.FreeFrames());
    if (frames == 0) return;
    ring_.WriteSilence(frames, SilentByte(format_), until);
    gapSilence_ += frames;
    if (lost_) counts_.AddLossSilence(loss_, frames);
}

void EndpointFeed::EndLoss(INT64 dataStart) {
    FillGap(dataStart, true);
    EndLoss();
}

void EndpointFeed::EndLoss() {
    counts_.EndLoss(loss_);
    lost_ = false;
}
