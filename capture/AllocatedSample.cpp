#include "AllocatedSample.h"

#include "MediaTypeRecord.h"
#include "Results.h"

#include <cstddef>
#include <cstring>

namespace {

// What SetProperties may change: the flags, the length, the times, the stream and the
// type; the buffer is the allocator's.
constexpr DWORD kSettableEnd = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);

}  // namespace

CAllocatedSample::CAllocatedSample(IMemAllocator* allocator, BYTE* buffer, LONG size)
    : ComObject(0), allocator_(allocator) {
    properties_.cbData = sizeof properties_;
    properties_.pbBuffer = buffer;
    properties_.cbBuffer = size;
    properties_.lActual = size;
}

CAllocatedSample::~CAllocatedSample() { Clear(); }

void CAllocatedSample::LastReferenceGone() { allocator_->ReleaseBuffer(this); }

void CAllocatedSample::Clear() {
    DestroyMediaType(properties_.pMediaType);
    properties_.pMediaType = nullptr;
    properties_.dwTypeSpecificFlags = 0;
    properties_.dwSampleFlags = 0;
    properties_.dwStreamId = 0;
    properties_.tStart = properties_.tStop = 0;
    mediaTimeSet_ = false;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    if (iid != IID_IUnknown && iid != IID_IMediaSample && iid != IID_IMediaSample2) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IMediaSample2*>(this);
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::GetPointer(BYTE** buffer) {
    RETURN_HR_IF_NULL(E_POINTER, buffer);
    *buffer = properties_.pbBuffer;
    return S_OK;
}

LONG STDMETHODCALLTYPE CAllocatedSample::GetSize() { return properties_.cbBuffer; }

HRESULT STDMETHODCALLTYPE CAllocatedSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    RETURN_HR_IF(VFW_E_SAMPLE_TIME_NOT_SET, !(properties_.dwSampleFlags & AM_SAMPLE_TIMEVALID));
    RETURN_HR_IF(E_POINTER, start == nullptr || end == nullptr);
    *start = properties_.tStart;
    if (!(properties_.dwSampleFlags & AM_SAMPLE_STOPVALID)) {
        *end = properties_.tStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *end = properties_.tStop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    properties_.dwSampleFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (start == nullptr) return S_OK;
    properties_.tStart = *start;
    properties_.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    if (end != nullptr) {
        properties_.tStop = *end;
        properties_.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

HRESULT CAllocatedSample::SetFlag(DWORD flag, BOOL on) {
    if (on) {
        properties_.dwSampleFlags |= flag;
    } else {
        properties_.dwSampleFlags &= ~flag;
    }
    return S_OK;
}

HRESULT CAllocatedSample::TestFlag(DWORD flag) const { return (properties_.dwSampleFlags & flag) ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CAllocatedSample::IsSyncPoint() { return TestFlag(AM_SAMPLE_SPLICEPOINT); }
HRESULT STDMETHODCALLTYPE CAllocatedSample::SetSyncPoint(BOOL syncPoint) { return SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint); }
HRESULT STDMETHODCALLTYPE CAllocatedSample::IsPreroll() { return TestFlag(AM_SAMPLE_PREROLL); }
HRESULT STDMETHODCALLTYPE CAllocatedSample::SetPreroll(BOOL preroll) { return SetFlag(AM_SAMPLE_PREROLL, preroll); }
HRESULT STDMETHODCALLTYPE CAllocatedSample::IsDiscontinuity() { return TestFlag(AM_SAMPLE_DATADISCONTINUITY); }
HRESULT STDMETHODCALLTYPE CAllocatedSample::SetDiscontinuity(BOOL discontinuity) {
    return SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity);
}

LONG STDMETHODCALLTYPE CAllocatedSample::GetActualDataLength() { return properties_.lActual; }

HRESULT STDMETHODCALLTYPE CAllocatedSample::SetActualDataLength(LONG length) {
    RETURN_HR_IF(VFW_E_BUFFER_OVERFLOW, length < 0 || length > properties_.cbBuffer);
    properties_.lActual = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::GetMediaType(AM_MEDIA_TYPE** type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    *type = nullptr;
    RETURN_HR_IF(S_FALSE, properties_.pMediaType == nullptr);
    *type = CloneMediaType(properties_.pMediaType);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::SetMediaType(AM_MEDIA_TYPE* type) {
    AM_MEDIA_TYPE* copy = nullptr;
    if (type != nullptr) {
        copy = CloneMediaType(type);
        RETURN_HR_IF_NULL(E_OUTOFMEMORY, copy);
    }
    DestroyMediaType(properties_.pMediaType);
    properties_.pMediaType = copy;
    return SetFlag(AM_SAMPLE_TYPECHANGED, copy != nullptr);
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    RETURN_HR_IF(VFW_E_MEDIA_TIME_NOT_SET, !mediaTimeSet_);
    RETURN_HR_IF(E_POINTER, start == nullptr || end == nullptr);
    *start = mediaStart_;
    *end = mediaEnd_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    mediaTimeSet_ = false;
    if (start == nullptr) return S_OK;
    RETURN_HR_IF_NULL(E_POINTER, end);
    mediaStart_ = *start;
    mediaEnd_ = *end;
    mediaTimeSet_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::GetProperties(DWORD cbProperties, BYTE* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    std::memcpy(properties, &properties_, cbProperties < sizeof properties_ ? cbProperties : sizeof properties_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatedSample::SetProperties(DWORD cbProperties, const BYTE* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    RETURN_HR_IF(E_INVALIDARG, cbProperties > sizeof(AM_SAMPLE2_PROPERTIES));
    AM_SAMPLE2_PROPERTIES wanted = properties_;
    std::memcpy(&wanted, properties, cbProperties);
    const DWORD settable = cbProperties < kSettableEnd ? cbProperties : kSettableEnd;
    if (cbProperties > offsetof(AM_SAMPLE2_PROPERTIES, lActual)) {
        RETURN_HR_IF(VFW_E_BUFFER_OVERFLOW, wanted.lActual < 0 || wanted.lActual > properties_.cbBuffer);
    }
    AM_MEDIA_TYPE* type = properties_.pMediaType;
    if (cbProperties > offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) && wanted.pMediaType != type) {
        type = nullptr;
        if (wanted.pMediaType != nullptr) {
            type = CloneMediaType(wanted.pMediaType);
            RETURN_HR_IF_NULL(E_OUTOFMEMORY, type);
        }
        DestroyMediaType(properties_.pMediaType);
    }
    std::memcpy(&properties_, &wanted, settable);
    properties_.cbData = sizeof properties_;
    properties_.pMediaType = type;
    return S_OK;
}
