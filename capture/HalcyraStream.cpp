#include "HalcyraStream.h"

#include "DebugTrace.h"
#include "DeviceLibraryLoader.h"
#include "Results.h"
#include "SourceFilterCore.h"

#include <cstring>

namespace {

constexpr UINT64 kUnitsPerSecond = 10000000;
constexpr DWORD kEmptyDevicePauseMs = 10;
// The largest byte count that a silence duration may reach, plus one.
constexpr double kByteCountLimit = 4294967296.0;

}  // namespace

CHalcyraStream::CHalcyraStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name)
    : CStreamPinCore(status, filter, name) {}

CHalcyraStream::~CHalcyraStream() {
    // Before anything of this object goes: the worker may be filling a sample or
    // waiting in the device.
    StopCapture();
    EndWorker();
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_ICaptureEnable) return HandOutInterface(static_cast<ICaptureEnable*>(this), out);
    if (iid == IID_IDeviceAttach) return HandOutInterface(static_cast<IDeviceAttach*>(this), out);
    if (iid == IID_ISilenceControl) return HandOutInterface(static_cast<ISilenceControl*>(this), out);
    if (iid == IID_IAMStreamConfig) return HandOutInterface(static_cast<IAMStreamConfig*>(this), out);
    return CStreamPinCore::InnerQueryInterface(iid, out);
}

HRESULT CHalcyraStream::Active() {
    DebugTrace("\n Active:in");
    if (!CaptureEnabled) return E_NOTIMPL;
    if (Device.get() == nullptr) return S_FALSE;
    {
        SectionLock lock(CaptureLock);
        Streaming = TRUE;
    }
    return CStreamPinCore::Active();
}

void CHalcyraStream::StopCapture() {
    // Cleared before WaitingForData is read: a FillSample that has not yet begun its
    // wait then sees it and does not wait.
    Streaming = FALSE;
    if (WaitingForData) {
        // Not under CaptureLock: the waiting FillSample holds it.
        if (IRecordingDevice* device = Device.get()) device->WaitForData(0, 0);
        WaitingForData = false;
    }
    // Taken to wait for the fill in progress.
    SectionLock lock(CaptureLock);
    Streaming = FALSE;
}

HRESULT CHalcyraStream::Deactivate() {
    StopCapture();
    return CStreamPinCore::Deactivate();
}

HRESULT CHalcyraStream::OnWorkerStart() {
    StreamTime = 0;
    SilenceCount = 0;
    return S_OK;
}

HRESULT CHalcyraStream::OnWorkerEnd() {
    StreamTime = 0;
    return S_OK;
}

HRESULT CHalcyraStream::OnWorkerPlay() { return S_OK; }

bool CHalcyraStream::ReadReadyBytes(IRecordingDevice* device, BYTE* buffer, DWORD size, DWORD* filled) {
    // Deliberate, as the filter's design asks: Lock, GetAvailable, Unlock, then Lock,
    // Read, Unlock, rather than one lock across both.
    UINT32 available = 0;
    device->Lock();
    device->GetAvailable(&available);
    device->Unlock();
    if (available == 0) return false;

    if (available >= size) available = size;
    UINT32 read = 0;
    device->Lock();
    device->Read(buffer, available, 0, &read);
    device->Unlock();
    // A device that claims more than it was asked for is not believed.
    *filled = read <= available ? read : available;
    return true;
}

HRESULT CHalcyraStream::FillSample(IMediaSample* sample) {
    IRecordingDevice* const device = Device.get();
    if (device == nullptr) return S_FALSE;
    // CaptureLock is taken twice on purpose, as the filter's design asks: once to look at
    // Streaming, then again for the whole fill.
    {
        SectionLock lock(CaptureLock);
        if (!Streaming) return VFW_E_NOT_RUNNING;
    }

    SectionLock lock(CaptureLock);
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    const DWORD size = buffer != nullptr ? static_cast<DWORD>(sample->GetSize()) : 0;
    DWORD filled = 0;

    if (!ReadReadyBytes(device, buffer, size, &filled)) {
        WaitingForData = true;
        // Looked at again after WaitingForData is set: see StopCapture.
        if (Streaming) device->WaitForData(1, INFINITE);
        WaitingForData = false;
        if (!ReadReadyBytes(device, buffer, size, &filled)) {
            if (size != 0) std::memset(buffer, 0, size);
            filled = 0;
            if (Streaming) Sleep(kEmptyDevicePauseMs);
        }
    }
    DebugTrace("\n buffer size : %lu ", filled);

    if (SilenceOn != 0) {
        ++SilenceCount;
        if (SilenceCount > SilenceLimit) SilenceOn = 0;
        if (filled != 0) std::memset(buffer, 0, filled);
        DebugTrace("\n buffer silence count: %lu ", SilenceCount);
    }

    sample->SetActualDataLength(static_cast<long>(filled));
    REFERENCE_TIME start = StreamTime;
    // A format without a byte rate gives samples without a duration.
    if (Format.ByteRate != 0) StreamTime += static_cast<REFERENCE_TIME>(filled * kUnitsPerSecond / Format.ByteRate);
    REFERENCE_TIME end = StreamTime;
    sample->SetTime(&start, &end);
    return S_OK;
}

HRESULT CHalcyraStream::BuildMediaType(CMediaTypeRecord* type) {
    SectionLock lock(SourceFilter->StateLock);
    return BuildCaptureMediaType(Format, *type);
}

HRESULT CHalcyraStream::TestMediaType(const AM_MEDIA_TYPE* type) {
    SectionLock lock(SourceFilter->StateLock);
    return TestCaptureMediaType(*type);
}

HRESULT CHalcyraStream::SetMediaType(const AM_MEDIA_TYPE* type) {
    DebugTrace("\n SetMediaType");
    SectionLock lock(SourceFilter->StateLock);
    RETURN_IF_FAILED(CStreamPinCore::SetMediaType(type));
    return AdoptFormat(Format, *type);
}

HRESULT CHalcyraStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    SectionLock lock(SourceFilter->StateLock);
    return DecideCaptureBuffers(Format, allocator, request);
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::SetFormat(AM_MEDIA_TYPE* type) {
    DebugTrace("\n Set Format");
    RETURN_HR_IF_NULL(E_POINTER, type);
    bool differs = false;
    {
        // Held across the test and the adoption, so that no state change comes between.
        SectionLock lock(SourceFilter->StateLock);
        // While streaming nothing changes; only the type already in use counts as set.
        if (Streaming) return ConnectionType == *type ? S_OK : VFW_E_NOT_STOPPED;
        const CMediaTypeRecord copy(*type);
        RETURN_IF_FAILED(TestMediaType(&copy));
        differs = copy != ConnectionType;
        RETURN_IF_FAILED(SetMediaType(&copy));
    }
    // Outside every lock: the graph's Reconnect calls back into the pin.
    if (differs) ReconnectWithFormat();
    return S_OK;
}

HRESULT CHalcyraStream::ReconnectWithFormat() {
    ComPtr<IPin> peer;
    {
        SectionLock lock(SourceFilter->StateLock);
        peer = Peer;
    }
    if (!peer) return S_OK;

    FILTER_STATE state = State_Stopped;
    static_cast<IBaseFilter*>(SourceFilter)->GetState(0, &state);
    CMediaTypeRecord type;
    BuildMediaType(&type);
    // A paused or running filter is not reconnected; the peer is only asked.
    if (state != State_Stopped) return peer->QueryAccept(&type);
    IFilterGraph* const graph = SourceFilter->Graph;
    if (graph == nullptr) return S_OK;
    return FAILED(graph->Reconnect(static_cast<IPin*>(this))) ? E_FAIL : S_OK;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::GetFormat(AM_MEDIA_TYPE** type) {
    RETURN_HR_IF_NULL(E_INVALIDARG, type);
    CMediaTypeRecord built;
    if (FAILED(BuildMediaType(&built)) || built.cbFormat == 0) return E_FAIL;
    AM_MEDIA_TYPE* copy = CloneMediaType(&built);
    // A copy that lost its format block is no copy.
    if (copy == nullptr || copy->cbFormat == 0) {
        DestroyMediaType(copy);
        return E_FAIL;
    }
    *type = copy;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::GetNumberOfCapabilities(int*, int*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CHalcyraStream::GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CHalcyraStream::EnableCapture(BYTE enable) {
    CaptureEnabled = enable != 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::AttachDevice(DWORD openValue) {
    RETURN_HR_IF(E_INVALIDARG, openValue == 0);
    RETURN_HR_IF(E_FAIL, Device.get() != nullptr);
    RecordingDeviceHolder device;
    RETURN_IF_FAILED(CreateDeviceFromLibrary(device.put()));
    // A device that does not open goes with its holder.
    RETURN_HR_IF(VFW_E_NO_CAPTURE_HARDWARE, device.get()->Open(0, 0, openValue) != S_OK);
    // Published only once open, and only if no other attachment came first.
    RETURN_HR_IF(E_FAIL, !Device.attach(std::move(device)));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::SetSilence(BYTE enable) {
    SilenceOn = enable;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::SetSilenceDuration(double seconds) {
    CaptureFormat format;
    {
        SectionLock lock(SourceFilter->StateLock);
        format = Format;
    }
    const double bytes = format.Layout().ByteRate() * seconds;
    // Also refuses a duration that is not a number.
    if (!(seconds >= 0.0) || !(bytes < kByteCountLimit)) return E_INVALIDARG;
    // Before an allocator is agreed, the size that it would be asked for.
    const DWORD buffer = format.BufferBytes != 0 ? format.BufferBytes : TwentiethSecondBytes(format);
    RETURN_HR_IF(VFW_E_INVALIDMEDIATYPE, buffer == 0);
    SilenceLimit = static_cast<DWORD>(bytes) / buffer + 1;
    return S_OK;
}
