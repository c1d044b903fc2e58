// CCaptureDeviceStream, the capture pin of the capture-device filter: CHalcyraStream
// for hosts that know only the platform's interfaces.
//
// What it adds. The pin records from a source (RecordingSourceChoice) that the filter's
// property bag or AttachDevice chooses; capture is on from the start. It opens the
// device itself, each time the filter leaves Stopped, in the pin's current format, and
// closes it at Stop, so that a format set through IAMStreamConfig is what the device
// captures and a device gone meanwhile is looked for again at the next Pause. A
// suggested buffer size also sets the device's period, so that a host asking for short
// buffers gets them evenly and a system device asks its engine for a short period. It
// accepts only types that its source delivers exactly, lists that source's capabilities
// (SourceFormats.h), connects with the wave format block that a host set, as set,
// takes a buffer suggestion (IAMBufferNegotiation) and names its category
// (IKsPropertySet, PIN_CATEGORY_CAPTURE), by which capture graph builders find it,
// and names the settings page (ISpecifyPropertyPages).
//
// Its samples hold the agreed buffer, whole, whatever the device's period
// (WholeSampleReader), and are stamped at the time of their own first frame: the
// frames that the device dropped show as a gap in the stamps, and the sample after it
// is marked as a discontinuity. A stopped or ended stream ends without an empty sample.
// A suggested buffer keeps its duration across format changes.
//
// Its samples come from an allocator of its own (SampleAllocator), whose per-sample
// path makes no kernel-object call, unless the peer refuses it.
//
// The host-facing interfaces beyond those sit in files of their own: a window of
// stream time (StreamControl), latency and offset (PushSource) and the status
// (CaptureDeviceStatus); the filter's input level (InputMixer) is reached through
// Mixer. Their hook is SendSample: each sample that FillSample made gets the stream
// offset, is judged against the window, and if delivered gets the level and goes to
// the meter.
//
// A device that does not open fails no Pause: under the platform's graph a failed Pause
// leaves the filters downstream paused for good, and a sink that refuses to disconnect
// while paused then keeps the graph from ever being torn down. The pin pauses without
// its device, and its worker ends the stream at once, with the open's failure as the
// graph's EC_ERRORABORT. A system device lost while the pin streams is reported to the
// graph as capture devices report it (DeviceLossReport).
//
// The source, the suggestion and the device's opening change under the filter's
// StateLock: the host's calls take it, the callers of the overrides hold it. The
// worker's fill holds CaptureLock and waits in the device as CHalcyraStream's does,
// so that Deactivate ends it the same way; it looks at the losses after each sample.
#pragma once

#include "CaptureDeviceStatus.h"
#include "CaptureSettingsPages.h"
#include "ComPtr.h"
#include "DeviceLossReport.h"
#include "HalcyraStream.h"
#include "InputMixer.h"
#include "LevelMeter.h"
#include "PushSource.h"
#include "RecordingSourceChoice.h"
#include "StreamControl.h"
#include "WholeSampleReader.h"

#include <vector>

class CCaptureDeviceStream : public CHalcyraStream,
                             public IKsPropertySet,
                             public IAMBufferNegotiation,
                             public StreamControl,
                             public PushSource,
                             public CaptureDeviceStatus,
                             public CaptureSettingsPages {
public:
    CCaptureDeviceStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name);

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    FORWARD_IUNKNOWN_TO_OWNER()

    // Opens the device on the source in the pin's format. When it does not open, the
    // worker starts all the same and ends the stream with the failure. Capture switched
    // off: E_NOTIMPL.
    HRESULT Active() override;
    // Closes the device once the worker has ended, unless it is reserved.
    HRESULT Deactivate() override;
    // The open's failure, once; else a whole sample (FillWholeSample), then the losses
    // reported.
    HRESULT FillSample(IMediaSample* sample) override;
    HRESULT OnWorkerStart() override;
    HRESULT OnWorkerEnd() override;
    HRESULT SendSample(IMediaSample* sample) override;
    // Only types that the chosen source delivers exactly (SourceFormats.h):
    // VFW_E_TYPE_NOT_ACCEPTED for one that it refuses, E_INVALIDARG for one that no
    // source delivers.
    HRESULT TestMediaType(const AM_MEDIA_TYPE* type) override;
    // The pin's own allocator (SampleAllocator) first, sized for the peer's
    // requirements; a peer that refuses it gets what COutputPinCore chooses.
    HRESULT ChooseAllocator(IMemInputPin* peerInput, IMemAllocator** allocator) override;
    // The suggested buffers, else those of CHalcyraStream.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IAMStreamConfig: the capabilities of CaptureCapabilities.h, for the chosen source.
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;
    // IDeviceAttach: chooses the source by its open value; the device opens at Pause.
    // E_INVALIDARG for a value that the library does not define, VFW_E_NOT_STOPPED
    // while streaming.
    HRESULT STDMETHODCALLTYPE AttachDevice(DWORD openValue) override;
    // IKsPropertySet: only the pin's category, read only.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data,
                                  DWORD dataBytes) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data,
                                  DWORD dataBytes, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;
    // IAMBufferNegotiation. A suggestion is taken before connection only: a count of 1
    // to 64 buffers and a size of whole frames of the current format, from 2 ms to 2 s
    // of it (-1 for either keeps the pin's own); alignment -1 or a power of two up to
    // 4096; prefix -1 or up to 4096 bytes. A later format change rounds the size down
    // to its whole frames.
    HRESULT STDMETHODCALLTYPE SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
    // What the allocator agreed at connection.
    HRESULT STDMETHODCALLTYPE GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;

    // VFW_E_NOT_STOPPED while streaming; otherwise switches capture on.
    HRESULT ChooseSource(const RecordingSourceChoice& source);
    HRESULT CurrentSource(RecordingSourceChoice* source);
    // Whether a suggestion stands, and which.
    bool CurrentSuggestion(ALLOCATOR_PROPERTIES* suggestion);
    void RestoreSuggestion(bool suggested, const ALLOCATOR_PROPERTIES& suggestion);

    // Under StateLock: the device open on the source in the pin's format, at the
    // suggested period. A device open already so is kept, without what it captured
    // meanwhile; open otherwise, it is opened anew.
    HRESULT OpenDevice();
    void CloseDevice();

    // The filter's input level, applied to what is delivered; set once by the filter.
    InputMixer* Mixer = nullptr;
    // The peaks of what is delivered.
    LevelMeter Meter;
    // The host's reservations of the device (DeviceReservation); under StateLock.
    ULONG Reservations = 0;

private:
    CCaptureDeviceStream* CapturePin() override { return this; }
    // The device's period for a suggested buffer size: the agreed buffer's length in
    // whole milliseconds, within the library's 1 to 1000; else 0, the library's own.
    UINT32 SuggestedPeriodMs() const;
    // Under StateLock, unconnected: a pin format that the newly chosen source refuses
    // gives way to the source's own, as if the host had set it.
    void FollowSource(const RecordingSourceChoice& source);
    // The suggested size in the current format: its duration kept, within the bounds.
    LONG SuggestedBufferBytes() const;
    // Waits until the device has data, as CHalcyraStream's fill does; worker only.
    HRESULT WaitForDevice(IRecordingDevice* device);
    // One whole buffer, or what is left before a gap, a stop or the end of a replay;
    // S_FALSE, the end of the stream, with nothing at all. Worker only.
    HRESULT FillWholeSample(IMediaSample* sample);

    // Changed under StateLock and sourceLock_, read under either; sourceLock_ is taken
    // last and held for the copy alone.
    RecordingSourceChoice source_;
    // What the open device was opened with: the source, the wave format block and the
    // period; empty while it is closed.
    std::vector<BYTE> openedWith_;
    // The layout of the run, taken at the worker's start; worker only.
    PcmLayout runLayout_;
    CriticalSection sourceLock_;
    // Set by Active before the worker starts; the worker reads them.
    HRESULT openFailure_ = S_OK;
    DeviceLossReport lossReport_;
    bool suggested_ = false;
    ALLOCATOR_PROPERTIES suggestion_ = {};
    // The frames and the rate of the format in which the size was suggested.
    UINT64 suggestedFrames_ = 0;
    DWORD suggestedRate_ = 0;
    // Worker only.
    WholeSampleReader reader_;
    ComPtr<IRecordingPosition> position_;
};
