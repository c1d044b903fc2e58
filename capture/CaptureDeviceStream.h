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
// accepts only types that the device library delivers exactly, lists capabilities,
// takes a buffer suggestion (IAMBufferNegotiation) and names its category
// (IKsPropertySet, PIN_CATEGORY_CAPTURE), by which capture graph builders find it.
//
// Its samples hold the agreed buffer, whole, whatever the device's period
// (WholeSampleReader), and are stamped at the time of their own first frame: the
// frames that the device dropped show as a gap in the stamps, and the sample after it
// is marked as a discontinuity. A stopped or ended stream ends without an empty sample.
// A suggested buffer keeps its duration across format changes.
//
// The source, the suggestion and the device's opening change under the filter's
// StateLock: the host's calls take it, the callers of the overrides hold it. The
// worker's fill holds CaptureLock and waits in the device as CHalcyraStream's does,
// so that Deactivate ends it the same way.
#pragma once

#include "ComPtr.h"
#include "RecordingSourceChoice.h"
#include "HalcyraStream.h"
#include "WholeSampleReader.h"

class CCaptureDeviceStream : public CHalcyraStream, public IKsPropertySet, public IAMBufferNegotiation {
public:
    CCaptureDeviceStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name);

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    FORWARD_IUNKNOWN_TO_OWNER()

    // Opens the device on the source in the pin's format; VFW_E_NO_CAPTURE_HARDWARE when
    // it does not open, with the filter left stopped. Capture switched off: E_NOTIMPL.
    HRESULT Active() override;
    // Closes the device once the worker has ended.
    HRESULT Deactivate() override;
    // Only types that the device library delivers exactly.
    HRESULT TestMediaType(const AM_MEDIA_TYPE* type) override;
    // The suggested buffers, else those of CHalcyraStream.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // One whole buffer, or what is left before a gap, a stop or the end of a replay;
    // S_FALSE, the end of the stream, with nothing at all.
    HRESULT FillSample(IMediaSample* sample) override;
    HRESULT OnWorkerStart() override;
    HRESULT OnWorkerEnd() override;

    // IAMStreamConfig: the capabilities of CaptureCapabilities.h.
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

private:
    HRESULT OpenDevice();
    // The device's period for a suggested buffer size: the agreed buffer's length in
    // whole milliseconds, within the library's 1 to 1000; else 0, the library's own.
    UINT32 SuggestedPeriodMs() const;
    // The device library's format for the source when it is given none.
    CaptureFormat NativeFormat();
    // The suggested size in the current format: its duration kept, within the bounds.
    LONG SuggestedBufferBytes() const;
    // Waits until the device has data, as CHalcyraStream's fill does; worker only.
    HRESULT WaitForDevice(IRecordingDevice* device);

    RecordingSourceChoice source_;
    bool suggested_ = false;
    ALLOCATOR_PROPERTIES suggestion_ = {};
    // The frames and the rate of the format in which the size was suggested.
    UINT64 suggestedFrames_ = 0;
    DWORD suggestedRate_ = 0;
    // Worker only.
    WholeSampleReader reader_;
    ComPtr<IRecordingPosition> position_;
};
