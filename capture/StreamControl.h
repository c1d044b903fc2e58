// IAMStreamControl of the capture-device pin: a window of stream time outside which
// the pin's samples are not delivered, with the platform's events when a scheduled
// start or stop takes effect.
//
// Times are stream times, compared with the time stamps the pin delivers (after the
// stream offset). A sample is delivered when it ends after the start and begins
// before the stop; a sample that holds the stop time is still delivered, and with
// bSendExtra one more after it. Start and stop at one time deliver the one sample
// that holds it. A start or stop that has taken effect is no longer defined. The
// schedule is kept across Stop and Pause, so that a host may stop the stream before
// the graph runs and start it at a time.
//
// The host's calls and the worker's Judge share Lock_, a user-mode lock that neither
// holds across a call out.
#pragma once

#include "Handles.h"
#include "MediaGraphHost.h"

class StreamControl : public IAMStreamControl {
public:
    // What Judge decided for one sample, and the events it owes the graph.
    struct Verdict {
        bool Deliver = true;
        bool Started = false;
        DWORD StartCookie = 0;
        bool Stopped = false;
        DWORD StopCookie = 0;
    };

    // E_INVALIDARG for a negative time, or one on the wrong side of the other end of
    // the window; nothing changes then.
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

    // Worker only: the decision for the sample [start, end).
    Verdict Judge(REFERENCE_TIME start, REFERENCE_TIME end);

private:
    CriticalSection lock_;
    bool startDefined_ = false;
    REFERENCE_TIME start_ = 0;
    DWORD startCookie_ = 0;
    bool stopDefined_ = false;
    REFERENCE_TIME stop_ = 0;
    DWORD stopCookie_ = 0;
    bool sendExtra_ = false;
    bool discarding_ = false;
    // The one sample past the stop that bSendExtra asks for has gone.
    bool extraSent_ = false;
};
