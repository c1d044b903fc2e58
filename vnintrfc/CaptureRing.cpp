#include "CaptureRing.h"

#include "Event.h"
#include "ReferenceTime.h"

#include <algorithm>
#include <cstring>

CaptureRing::CaptureRing(PacingClock& clock, CounterSink& counts)
    : clock_(clock), counts_(counts), readerClock_(clock.NewSleeper()), readerWake_(NewEvent(EventReset::Automatic)) {
    InitializeConditionVariable(&changed_);
}

void CaptureRing::Open(UINT32 frameBytes, UINT32 capacityFrames, FrameProducer* onDemand) {
    SectionLock hold(section_);
    std::vector<BYTE> fresh(static_cast<size_t>(frameBytes) * capacityFrames);
    bytes_.swap(fresh);
    frameBytes_ = frameBytes;
    readAt_ = 0;
    stored_ = 0;
    onDemand_ = onDemand;
    due_ = nullptr;
    open_ = true;
    ended_ = false;
    awayTicks_ = 0;
    readerSeen_ = false;
    lastReaderCall_ = 0;
    ForgetReaderThreadLocked();
    readerLeft_ = false;
    writes_ = 0;
    newestWriteFrames_ = 0;
    lastCaptureTime_ = 0;
    lastWriteTime_ = 0;
    lastDeviceTime_ = 0;
    cancelPending_ = false;
}

void CaptureRing::DropStaleFrames(INT64 awayTicks) {
    SectionLock hold(section_);
    awayTicks_ = awayTicks;
}

void CaptureRing::MeetReaderLocked(INT64 now) {
    CatchUpLocked(now);
    // Within a write of the cancel, what is stored came after it: nothing is stale yet.
    const bool returned = readerLeft_ && writes_ - writesAtLeave_ >= 2;
    if (returned) readerLeft_ = false;
    const bool replaced = ReaderThreadReplacedLocked();
    const bool arriving = !readerSeen_ || returned || replaced || now - lastReaderCall_ > awayTicks_;
    readerSeen_ = true;
    lastReaderCall_ = now;
    writesAtReaderCall_ = writes_;
    if (awayTicks_ == 0 || !arriving || onDemand_ != nullptr || frameBytes_ == 0) return;
    const UINT32 newest = std::min(stored_, newestWriteFrames_ * frameBytes_);
    const UINT32 stale = stored_ - newest;
    if (stale == 0) return;
    readAt_ = (readAt_ + stale) % static_cast<UINT32>(bytes_.size());
    stored_ = newest;
    counts_.Stale(stale / frameBytes_);
}

bool CaptureRing::ReaderThreadReplacedLocked() {
    const DWORD caller = GetCurrentThreadId();
    if (caller == readerThreadId_) return false;
    // Only on a change of thread: each look at a thread is a call of the runtime's server.
    const bool ended = readerThread_ && WaitForSingleObject(readerThread_.get(), 0) == WAIT_OBJECT_0;
    readerThreadId_ = caller;
    readerThread_.reset(OpenThread(SYNCHRONIZE, FALSE, caller));
    // Within a write of the last call, what is stored came after it: nothing is stale yet.
    return ended && writes_ - writesAtReaderCall_ >= 2;
}

void CaptureRing::ForgetReaderThreadLocked() {
    readerThreadId_ = 0;
    readerThread_.reset();
}

void CaptureRing::Close() {
    SectionLock hold(section_);
    ForgetReaderThreadLocked();
    open_ = false;
    onDemand_ = nullptr;
    due_ = nullptr;
    stored_ = 0;
    WakePacingReaderLocked();
    WakeAllConditionVariable(&changed_);
}

void CaptureRing::Pace(DuePeriods* due, bool byReaders) {
    SectionLock hold(section_);
    due_ = due;
    readersPace_ = byReaders && readerClock_ && readerWake_;
    // A reader asleep for a period of a feed that goes.
    WakePacingReaderLocked();
}

bool CaptureRing::NextPacedDeadline(INT64* deadline, bool* readersPace) {
    SectionLock hold(section_);
    if (due_ == nullptr || ended_) return false;
    *deadline = due_->NextDeadline();
    *readersPace = readersPace_;
    return true;
}

void CaptureRing::WritePacedPeriods() {
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    if (due_ != nullptr) due_->WriteDue(now);
}

void CaptureRing::CatchUp() {
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    CatchUpLocked(now);
}

bool CaptureRing::ReadersPaceLocked() const { return due_ != nullptr && readersPace_; }

void CaptureRing::CatchUpLocked(INT64 now) {
    if (ReadersPaceLocked() && !HeldByCaller()) due_->WriteDue(now);
}

void CaptureRing::WakePacingReaderLocked() {
    if (readerPacing_) SetEvent(readerWake_.get());
}

void CaptureRing::SleepToNextPeriodLocked(DWORD timeoutMs) {
    INT64 wakeAt = due_->NextDeadline();
    if (timeoutMs != INFINITE) wakeAt = std::min(wakeAt, clock_.Now() + static_cast<INT64>(timeoutMs) * kTicksPerMillisecond);
    readerPacing_ = true;
    LeaveCriticalSection(section_.get());
    readerClock_->SleepUntil(wakeAt, readerWake_.get());
    EnterCriticalSection(section_.get());
    readerPacing_ = false;
    CatchUpLocked(clock_.Now());
}

template <class Fill>
void CaptureRing::Store(UINT64 count, INT64 captureTime, INT64 deviceTime, Fill fill) {
    // Outside the section but for a paced feed's periods, which are made under it: the
    // clock takes no lock that is held around a call of the ring.
    const INT64 writeTime = clock_.Now();
    SectionLock hold(section_);
    if (!open_ || count == 0) return;
    const auto capacity = static_cast<UINT32>(bytes_.size());
    const UINT64 total = count * frameBytes_;
    // More than the ring holds: only the newest part can survive.
    const UINT64 skipped = total > capacity ? total - capacity : 0;
    const auto bytes = static_cast<UINT32>(total - skipped);
    UINT64 lostBytes = skipped;
    if (bytes > capacity - stored_) {
        const UINT32 dropped = bytes - (capacity - stored_);
        readAt_ = (readAt_ + dropped) % capacity;
        stored_ -= dropped;
        lostBytes += dropped;
    }
    if (lostBytes > 0) counts_.Overrun(lostBytes / frameBytes_);
    const UINT32 writeAt = (readAt_ + stored_) % capacity;
    const UINT32 first = std::min(bytes, capacity - writeAt);
    fill(bytes_.data() + writeAt, skipped, first);
    fill(bytes_.data(), skipped + first, bytes - first);
    stored_ += bytes;
    newestWriteFrames_ = bytes / frameBytes_;
    ++writes_;
    counts_.Captured(count);
    lastCaptureTime_ = captureTime;
    lastWriteTime_ = writeTime;
    lastDeviceTime_ = deviceTime;
    if (waiters_ > 0) WakeAllConditionVariable(&changed_);
}

void CaptureRing::Write(const BYTE* frames, UINT32 count, INT64 captureTime, INT64 deviceTime) {
    Store(count, captureTime, deviceTime, [frames](BYTE* to, UINT64 offset, UINT32 bytes) { memcpy(to, frames + offset, bytes); });
}

void CaptureRing::WriteSilence(UINT64 count, BYTE silentByte, INT64 captureTime) {
    Store(count, captureTime, 0, [silentByte](BYTE* to, UINT64, UINT32 bytes) { memset(to, silentByte, bytes); });
}

UINT32 CaptureRing::FreeFrames() {
    SectionLock hold(section_);
    if (!open_ || onDemand_ != nullptr) return 0;
    return (static_cast<UINT32>(bytes_.size()) - stored_) / frameBytes_;
}

void CaptureRing::MarkEnded() {
    SectionLock hold(section_);
    ended_ = true;
    WakePacingReaderLocked();
    WakeAllConditionVariable(&changed_);
}

UINT32 CaptureRing::AvailableLocked() const {
    if (!open_) return 0;
    // A producer can always deliver, so the whole ring size is reported, which also caps a single
    // Read.
    return onDemand_ != nullptr ? static_cast<UINT32>(bytes_.size()) : stored_;
}

UINT32 CaptureRing::Available() {
    // Outside the section, as for a write.
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    MeetReaderLocked(now);
    return AvailableLocked();
}

void CaptureRing::CopyOut(BYTE* out, UINT32 bytes) const {
    const auto capacity = static_cast<UINT32>(bytes_.size());
    const UINT32 first = std::min(bytes, capacity - readAt_);
    memcpy(out, bytes_.data() + readAt_, first);
    memcpy(out + first, bytes_.data(), bytes - first);
}

HRESULT CaptureRing::Read(BYTE* out, UINT32 bytes, bool consume, UINT32* copied) {
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    *copied = 0;
    if (!open_) return VN_E_NOT_OPEN;
    MeetReaderLocked(now);
    const UINT32 frames = std::min(bytes, AvailableLocked()) / frameBytes_;
    if (frames == 0) return S_OK;
    if (onDemand_ != nullptr) {
        // Peeking cannot be served from a generator without making frames twice.
        if (!consume) return S_OK;
        *copied = onDemand_->Produce(out, frames) * frameBytes_;
        counts_.Captured(*copied / frameBytes_);
    } else {
        *copied = frames * frameBytes_;
        CopyOut(out, *copied);
        if (!consume) return S_OK;
        readAt_ = (readAt_ + *copied) % static_cast<UINT32>(bytes_.size());
        stored_ -= *copied;
    }
    counts_.Read(*copied / frameBytes_);
    return S_OK;
}

void CaptureRing::Flush() {
    SectionLock hold(section_);
    if (frameBytes_ != 0) counts_.Flushed(stored_ / frameBytes_);
    readAt_ = 0;
    stored_ = 0;
}

// Unlock leaves lockOwner_ set, so the depth has to be tested as well.
bool CaptureRing::HeldByCaller() const { return lockDepth_ > 0 && lockOwner_ == GetCurrentThreadId(); }

HRESULT CaptureRing::Wait(DWORD timeoutMs) {
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    // The sleep would leave the section only once, and the writer could never enter.
    if (HeldByCaller()) return VN_E_LOCKED;
    MeetReaderLocked(now);
    const UINT32 generation = cancelGeneration_;
    const DWORD start = GetTickCount();
    ++waiters_;
    HRESULT result = S_OK;
    for (;;) {
        if (!open_) {
            result = VN_E_NOT_OPEN;
            break;
        }
        if (AvailableLocked() > 0) {
            // Data for a wait that no cancel ended: the reader never went.
            if (cancelGeneration_ == generation && !cancelPending_) readerLeft_ = false;
            break;
        }
        if (cancelPending_ || cancelGeneration_ != generation) {
            result = VN_S_CANCELLED;
            break;
        }
        if (ended_) {
            result = VN_S_ENDED;
            break;
        }
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD spent = GetTickCount() - start;
            if (spent >= timeoutMs) {
                result = VN_S_TIMEOUT;
                break;
            }
            left = timeoutMs - spent;
        }
        // One reader sleeps towards the next period; any other waits for its write.
        if (ReadersPaceLocked() && !readerPacing_) {
            SleepToNextPeriodLocked(left);
        } else {
            SleepConditionVariableCS(&changed_, section_.get(), left);
        }
    }
    --waiters_;
    // Whatever ended this wait, a cancel kept for it has done its work.
    cancelPending_ = false;
    // A reader that waited was there all along. The clock takes no lock that is held
    // around a call of the ring.
    lastReaderCall_ = clock_.Now();
    writesAtReaderCall_ = writes_;
    return result;
}

void CaptureRing::CancelWaits() {
    SectionLock hold(section_);
    // A host ends the reader's wait when it stops reading.
    readerLeft_ = true;
    writesAtLeave_ = writes_;
    if (waiters_ > 0) {
        ++cancelGeneration_;
        WakePacingReaderLocked();
        WakeAllConditionVariable(&changed_);
    } else {
        cancelPending_ = true;
    }
}

HRESULT CaptureRing::Lock() {
    const INT64 now = clock_.Now();
    EnterCriticalSection(section_.get());
    // What is due goes in before the buffer is held still.
    CatchUpLocked(now);
    lockOwner_ = GetCurrentThreadId();
    ++lockDepth_;
    return S_OK;
}

HRESULT CaptureRing::Unlock() {
    {
        // This entry nests inside the one taken by Lock and is left at the end of the block; the
        // call after it gives back Lock's own entry. Another thread blocks here until the holder
        // lets go.
        SectionLock hold(section_);
        if (!HeldByCaller()) return VN_E_NOT_LOCKED;
        --lockDepth_;
    }
    LeaveCriticalSection(section_.get());
    return S_OK;
}

RingPosition CaptureRing::Position() {
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    CatchUpLocked(now);
    CounterTotals& device = counts_.Device();
    RingPosition position;
    position.FramesCaptured = device.FramesCaptured;
    position.FramesTaken = device.FramesRead + device.OverrunFrames + device.FramesFlushed + device.StaleFrames;
    position.LastCaptureTime = lastCaptureTime_;
    position.LastWriteTime = lastWriteTime_;
    position.LastDeviceTime = lastDeviceTime_;
    return position;
}

void CaptureRing::CopyCounters(VNRECORDINGSTATISTICS* statistics) {
    const INT64 now = clock_.Now();
    SectionLock hold(section_);
    CatchUpLocked(now);
    counts_.Device().CopyTo(statistics);
}

UINT32 CaptureRing::CapacityBytes() {
    SectionLock hold(section_);
    return static_cast<UINT32>(bytes_.size());
}
