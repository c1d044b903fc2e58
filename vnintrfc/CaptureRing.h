// The bounded buffer between a feed and the reader. The feed writes whole frames;
// when the reader falls behind, the oldest frames are dropped and counted as overruns.
// One critical section guards everything, and the host's Lock/Unlock hold that same
// section, so a GetAvailable and the Read after it see one consistent buffer. Waiting
// readers sleep on a condition variable that every write, cancel, end and close wakes.
//
// The unpaced test signal has no feed: the ring then makes frames on demand from its
// producer, and is always ready. A paced feed lets the ring make its due periods
// (DuePeriods): a reader that waits then sleeps on a timer of its own until the next
// period is due and makes it itself, every call first makes what is due, and the
// feed's thread only looks in every few periods.
//
// Each write is stamped with the device's clock as it is stored, apart from the times
// that the feed gives it, so that a host can tell a feed's lateness from its own.
//
// The frames captured, read, overrun, flushed and dropped as stale go to the counter
// sink, under the ring's section, so that they agree with the position at any one
// moment.
//
// What is ready for a reader that arrives: with DropStaleFrames, the reader's first call
// (Read, Available or Wait) after Open, or its first after it was away longer than the
// ring holds, or its first after its wait was cancelled and two writes came, or its
// first from a thread of its own once the thread of its last call has ended and two
// writes came since (a pin makes its worker anew at each start, and one stopped while
// it delivered had no wait to cancel), finds only the frames of the newest write, one
// period of a paced feed or one packet of a device, and the older ones are dropped as
// stale. A reader that keeps calling loses nothing to it, from several threads too as
// long as each lives until the next call or fewer than two writes come before it; one
// that falls behind loses the oldest frames as overruns.
#pragma once

#include "CounterSink.h"
#include "DuePeriods.h"
#include "FrameProducer.h"
#include "PacingClock.h"

#include "Handles.h"
#include "VNIntrfc.h"

#include <memory>
#include <vector>

// Where the stream stands, at one moment.
struct RingPosition {
    UINT64 FramesCaptured = 0;
    // Read, overrun or flushed.
    UINT64 FramesTaken = 0;
    // Of the newest write: the feed's capture time, the clock when it was stored,
    // and the platform's time of the packet it came from (0 without one).
    INT64 LastCaptureTime = 0;
    INT64 LastWriteTime = 0;
    INT64 LastDeviceTime = 0;
};

class CaptureRing {
public:
    CaptureRing(PacingClock& clock, CounterSink& counts);
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Empties the ring and makes it ready for a feed (the sink's counters are the
    // device's to reset). With a
    // producer, reads are served from it instead of from writes. Throws bad_alloc.
    void Open(UINT32 frameBytes, UINT32 capacityFrames, FrameProducer* onDemand = nullptr);
    // Ends every wait; reads find nothing until the next Open.
    void Close();
    // Until the next Open: a reader away longer than awayTicks of the clock, or not yet
    // seen, finds only the newest write (see above).
    void DropStaleFrames(INT64 awayTicks);

    void Write(const BYTE* frames, UINT32 count, INT64 captureTime, INT64 deviceTime = 0);
    // count frames whose every byte is silentByte, as Write would store them; the ones
    // that cannot fit are counted as overrun without being made.
    void WriteSilence(UINT64 count, BYTE silentByte, INT64 captureTime);
    // Frames that a write can add now without dropping any.
    UINT32 FreeFrames();
    // Until the next Open or Pace(nullptr), due makes the paced feed's periods, also on
    // a waiting reader's thread where byReaders and the clock gives it a sleeper. Then
    // readers pace the ring: every call of a reader or an observer first makes what is
    // due, so that the feed's thread need not wake at each deadline.
    void Pace(DuePeriods* due, bool byReaders);
    // For the feed's thread: false once nothing paces the ring or it has ended.
    bool NextPacedDeadline(INT64* deadline, bool* readersPace);
    void WritePacedPeriods();
    // For an observer outside the ring (the state of a replay that ends).
    void CatchUp();
    // No more writes will come: waits for data return VN_S_ENDED once it is read.
    void MarkEnded();

    HRESULT Read(BYTE* out, UINT32 bytes, bool consume, UINT32* copied);
    UINT32 Available();
    void Flush();
    HRESULT Wait(DWORD timeoutMs);
    void CancelWaits();

    HRESULT Lock();
    HRESULT Unlock();

    RingPosition Position();
    // The device's counters, their frame counts at one moment.
    void CopyCounters(VNRECORDINGSTATISTICS* statistics);
    UINT32 CapacityBytes();

private:
    // Stores count frames: fill(to, offset, bytes) writes the bytes of the frames from
    // byte offset on. Only the newest part of more than the ring holds is filled.
    template <class Fill>
    void Store(UINT64 count, INT64 captureTime, INT64 deviceTime, Fill fill);
    UINT32 AvailableLocked() const;
    // A call of the reader at now: drops what is stale for a reader that arrives.
    void MeetReaderLocked(INT64 now);
    // The caller is not the thread of the reader's last call, which has ended since.
    bool ReaderThreadReplacedLocked();
    void ForgetReaderThreadLocked();
    void CopyOut(BYTE* out, UINT32 bytes) const;
    bool HeldByCaller() const;
    // A paced feed whose periods a waiting reader and every call make.
    bool ReadersPaceLocked() const;
    // Makes what is due where readers pace the ring, unless the caller holds the host's
    // Lock, under which the buffer stays still.
    void CatchUpLocked(INT64 now);
    // Leaves the section until the next period is due, or for at most timeoutMs, then
    // makes what is due (Wait's first look has had it made by MeetReaderLocked).
    void SleepToNextPeriodLocked(DWORD timeoutMs);
    void WakePacingReaderLocked();

    PacingClock& clock_;
    CounterSink& counts_;
    CriticalSection section_;
    CONDITION_VARIABLE changed_;
    std::vector<BYTE> bytes_;
    UINT32 frameBytes_ = 0;
    UINT32 readAt_ = 0;
    UINT32 stored_ = 0;
    FrameProducer* onDemand_ = nullptr;
    DuePeriods* due_ = nullptr;
    bool readersPace_ = false;
    // The waiting reader's own sleeps, and what ends one early (a cancel, the end, Close).
    std::unique_ptr<PacingClock> readerClock_;
    UniqueHandle readerWake_;
    bool readerPacing_ = false;
    bool open_ = false;
    bool ended_ = false;
    // The stale rule: 0 keeps everything; the reader's last call; the newest write's frames.
    INT64 awayTicks_ = 0;
    bool readerSeen_ = false;
    INT64 lastReaderCall_ = 0;
    UINT64 writesAtReaderCall_ = 0;
    // The thread of the reader's last call, held so that its identifier is not reused.
    DWORD readerThreadId_ = 0;
    UniqueHandle readerThread_;
    // Since the host ended the reader's wait, until the reader is back: the writes then.
    bool readerLeft_ = false;
    UINT64 writesAtLeave_ = 0;
    UINT64 writes_ = 0;
    UINT32 newestWriteFrames_ = 0;
    // Of the newest write, as RingPosition gives them.
    INT64 lastCaptureTime_ = 0;
    INT64 lastWriteTime_ = 0;
    INT64 lastDeviceTime_ = 0;
    // Waits in progress, the cancels they have seen, and a cancel kept for the next wait.
    UINT32 waiters_ = 0;
    UINT32 cancelGeneration_ = 0;
    bool cancelPending_ = false;
    // The host's Lock, tracked so that a stray Unlock cannot unbalance the section.
    DWORD lockOwner_ = 0;
    UINT32 lockDepth_ = 0;
};
