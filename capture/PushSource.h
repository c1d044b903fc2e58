// IAMPushSource (and IAMLatency) of the capture-device pin: what a graph that aligns
// live sources asks of one. The latency is the agreed buffer's duration plus the
// device's period, the audio that the device holds before it hands a packet over.
// The pin is live and stamps its samples from its own clock, the byte count of the
// device's stream, which the graph cannot read (AM_PUSHSOURCECAPS_PRIVATE_CLOCK).
// The stream offset is added to every time stamp that the pin delivers; it is at
// least 0 and at most the maximum offset, 1 s unless the graph sets another.
#pragma once

#include "MediaGraphHost.h"
#include "ReferenceTime.h"

#include <atomic>

class CCaptureDeviceStream;

class PushSource : public IAMPushSource {
public:
    explicit PushSource(CCaptureDeviceStream& pin) : pin_(pin) {}

    // IAMLatency. VFW_E_NOT_CONNECTED until a buffer size is agreed.
    HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;
    // IAMPushSource
    HRESULT STDMETHODCALLTYPE GetPushSourceFlags(ULONG* flags) override;
    // The flags are the pin's own: the same flags are taken, any other E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE SetPushSourceFlags(ULONG flags) override;
    // E_INVALIDARG for a negative offset; S_FALSE, with the offset unchanged, for one
    // beyond the maximum.
    HRESULT STDMETHODCALLTYPE SetStreamOffset(REFERENCE_TIME offset) override;
    HRESULT STDMETHODCALLTYPE GetStreamOffset(REFERENCE_TIME* offset) override;
    HRESULT STDMETHODCALLTYPE GetMaxStreamOffset(REFERENCE_TIME* maxOffset) override;
    // E_INVALIDARG for a negative maximum or one below the current offset.
    HRESULT STDMETHODCALLTYPE SetMaxStreamOffset(REFERENCE_TIME maxOffset) override;

    // Worker only: moves the sample's time stamps by the offset.
    void ShiftTimes(IMediaSample* sample) const;

private:
    static constexpr REFERENCE_TIME kDefaultMaxOffset = kTicksPerSecond;

    CCaptureDeviceStream& pin_;
    // Written together under the filter's StateLock; the worker reads offset_ alone.
    std::atomic<REFERENCE_TIME> offset_{0};
    REFERENCE_TIME maxOffset_ = kDefaultMaxOffset;
};
