#include "PushSource.h"

#include "CaptureDeviceStream.h"
#include "ReferenceTime.h"
#include "Results.h"
#include "SourceFilterCore.h"

namespace {

constexpr ULONG kFlags = AM_PUSHSOURCECAPS_PRIVATE_CLOCK;

}  // namespace

HRESULT STDMETHODCALLTYPE PushSource::GetLatency(REFERENCE_TIME* latency) {
    RETURN_HR_IF_NULL(E_POINTER, latency);
    SectionLock lock(pin_.SourceFilter->StateLock);
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, pin_.Format.BufferBytes == 0 || pin_.Format.ByteRate() == 0);
    UINT64 bytes = pin_.Format.BufferBytes;
    UINT32 capacity = 0;
    UINT32 period = 0;
    IRecordingDevice* device = pin_.Device.get();
    if (device != nullptr && SUCCEEDED(device->GetBufferSize(&capacity, &period))) bytes += period;
    *latency = static_cast<REFERENCE_TIME>(bytes * kTicksPerSecond / pin_.Format.ByteRate());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PushSource::GetPushSourceFlags(ULONG* flags) {
    RETURN_HR_IF_NULL(E_POINTER, flags);
    *flags = kFlags;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PushSource::SetPushSourceFlags(ULONG flags) { return flags == kFlags ? S_OK : E_INVALIDARG; }

HRESULT STDMETHODCALLTYPE PushSource::SetStreamOffset(REFERENCE_TIME offset) {
    RETURN_HR_IF(E_INVALIDARG, offset < 0);
    SectionLock lock(pin_.SourceFilter->StateLock);
    RETURN_HR_IF(S_FALSE, offset > maxOffset_);
    offset_ = offset;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PushSource::GetStreamOffset(REFERENCE_TIME* offset) {
    RETURN_HR_IF_NULL(E_POINTER, offset);
    *offset = offset_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PushSource::GetMaxStreamOffset(REFERENCE_TIME* maxOffset) {
    RETURN_HR_IF_NULL(E_POINTER, maxOffset);
    SectionLock lock(pin_.SourceFilter->StateLock);
    *maxOffset = maxOffset_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PushSource::SetMaxStreamOffset(REFERENCE_TIME maxOffset) {
    SectionLock lock(pin_.SourceFilter->StateLock);
    RETURN_HR_IF(E_INVALIDARG, maxOffset < 0 || maxOffset < offset_);
    maxOffset_ = maxOffset;
    return S_OK;
}

void PushSource::ShiftTimes(IMediaSample* sample) const {
    const REFERENCE_TIME offset = offset_;
    if (offset == 0) return;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    if (sample->GetTime(&start, &end) != S_OK) return;
    start += offset;
    end += offset;
    sample->SetTime(&start, &end);
}
