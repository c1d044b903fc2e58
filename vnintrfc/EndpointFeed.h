// A system recording device's endpoint stream as a feed of the ring.
//
// Overview of operation. Start creates the capture thread and waits for its first
// open. The thread (in the multithreaded apartment) opens the endpoint through the
// opener, and takes the "Pro Audio" priority where the system offers it once the
// stream runs. Then it waits
// on two events only, stop and samples-ready; each samples-ready drains every packet:
// a silent packet becomes silence, a discontinuity is counted, the rest is converted
// to the configured format and written to the ring, each write with the platform's
// position of its packet (the device time of IRecordingPosition). A packet failure, or no packet for
// a watchdog's time (a sound server that dies can leave the platform silent without an
// error), is a loss: counted, the state becomes VN_STATE_LOST, the endpoint is released,
// and the thread tries to open it again after every retry interval until it comes back
// (for the default device, whatever is the default then) or stop is set. Stop sets the
// stop event and waits for the thread's feed to end; a loss still going on ends there.
// The endpoint is released on the thread that made it, after Stop has returned (the
// platform's release waits for its audio engine), and before the thread's next feed.
//
// The lost time stays in the stream as silence, from the end of the last packet to the
// start of the first one after the device is back, so that the stream keeps time with
// the clock. While the loss lasts, the thread wakes every silence step and writes the
// silence due one step before then (a packet of the returning device that arrives
// within the step finds no silence written for its own time), as much as the ring has
// room for: the watchdog's backlog reaches a reader that keeps up without an overrun.
// The first packet after the loss brings the rest, all of it, before its own frames.
//
// A loopback stream (SendsNothingWhileQuiet) gets no packets at all while nothing
// plays, and that is no loss: no watchdog runs for it. Once it has sent nothing for
// the quiet time, the thread fills the time with silence as for a loss (uncounted),
// one step behind the clock, and its next packet brings the rest of the silence up to
// its own start; so a quiet system records as silence of the right length, and the
// next sound lands at its true time. A loopback reopened after a loss ends the loss at
// once, since its device is back even if it plays nothing.
#pragma once

#include "CaptureEndpoint.h"
#include "CaptureRing.h"
#include "CounterSink.h"
#include "FeedThread.h"
#include "FrameFeed.h"
#include "PacingClock.h"
#include "PcmLayout.h"
#include "SampleConverter.h"

#include "Handles.h"

#include <memory>
#include <vector>

struct DeviceTiming {
    DWORD WatchdogMs = 2000;
    DWORD RetryMs = 500;
    DWORD SilenceStepMs = 10;
    // A loopback stream that sends nothing for this long is quiet.
    DWORD QuietMs = 50;
};

class EndpointFeed : public FrameFeed {
public:
    // The feed runs on thread, which outlives it.
    EndpointFeed(CaptureRing& ring, CounterSink& counts, FeedState& state, PacingClock& clock, FeedThread& thread,
                 std::unique_ptr<EndpointOpener> opener, const PcmLayout& format, DeviceTiming timing = {});
    ~EndpointFeed() override;

    HRESULT Start() override;
    void Stop() override;
    std::wstring Name() const override;

private:
    void Run();
    HRESULT OpenStream();
    // False when stop was set, true after a loss.
    bool Capture();
    // Counts the packets taken into packets.
    HRESULT Drain(UINT32* packets);
    // False when stop was set, true once the endpoint is open again.
    bool Reopen();
    // A loss begins, unless the last one has not yet ended.
    void BeginLoss();
    // Writes the silence that stands for the time since the device's newest frames up
    // to until (lost or quiet): all of it, or no more than the ring has room for.
    void FillGap(INT64 until, bool all);
    // The device delivers again from dataStart on.
    void EndLoss(INT64 dataStart);
    // The loss is over, with the silence written so far.
    void EndLoss();
    INT64 StepTicks() const;

    CaptureRing& ring_;
    CounterSink& counts_;
    FeedState& state_;
    PacingClock& clock_;
    FeedThread& thread_;
    std::unique_ptr<EndpointOpener> opener_;
    PcmLayout format_;
    DeviceTiming timing_;
    std::unique_ptr<CaptureEndpoint> endpoint_;
    SampleConverter converter_;
    std::vector<BYTE> converted_;
    UINT32 convertedFrames_ = 0;
    HRESULT startResult_ = E_FAIL;
    // The clock's time at the end of the device's newest frames in the stream.
    INT64 dataEnd_ = 0;
    bool lost_ = false;
    bool quiet_ = false;
    CounterSink::Loss loss_;
    // Frames of silence written since dataEnd_.
    UINT64 gapSilence_ = 0;
    mutable CriticalSection nameLock_;
    std::wstring name_;
    UniqueHandle samplesReady_;
    UniqueHandle started_;
};
