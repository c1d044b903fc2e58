// CCaptureDeviceStream, the capture pin of the capture-device filter: CHalcyraStream
// for hosts that know only the platform's interfaces.
//
// What it adds. The pin records from a source (CaptureDeviceSource) that the filter's
// property bag or AttachDevice chooses; capture is on from the start. It opens the
// device itself, each time the filter leaves Stopped, in the pin's current format, and
// closes it at Stop, so that a format set through IAMStreamConfig is what the device
// captures and a device gone meanwhile is looked for again at the next Pause. A
// suggested buffer size also sets the device's period, so that a host asking for short
// buffers gets them evenly and a system device asks its engine for a short period. It
// accepts only types that the device library delivers exactly, lists capabilities,
// takes a buffer suggestion (IAMBufferNegotiation) and names its category
// (IKsPropertySet, PIN_CATEGORY_CAPTURE), by which capture graph builders find it,
// and names the settings page (ISpecifyPropertyPages).
//
// The source, the suggestion and the device's opening change under the filter's
// StateLock; the worker thread runs CHalcyraStream's FillSample unchanged.
#pragma once

#include "CaptureDeviceSource.h"
#include "CaptureSettingsPages.h"
#include "HalcyraStream.h"

class CCaptureDeviceStream : public CHalcyraStream, public IKsPropertySet, public IAMBufferNegotiation,
                             public CaptureSettingsPages {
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
    HRESULT ChooseSource(const CaptureDeviceSource& source);
    HRESULT CurrentSource(CaptureDeviceSource* source);

private:
    HRESULT OpenDevice();
    // The device's period for a suggested buffer size: the agreed buffer's length in
    // whole milliseconds, within the library's 1 to 1000; else 0, the library's own.
    UINT32 SuggestedPeriodMs() const;
    // The device library's format for the source when it is given none.
    CaptureFormat NativeFormat();

    CaptureDeviceSource source_;
    bool suggested_ = false;
    ALLOCATOR_PROPERTIES suggestion_ = {};
};
