#include "HalcyraStream.h"

#include "DebugTrace.h"
#include "DeviceLibraryClient.h"
#include "GraphLockedChange.h"
#include "ReferenceTime.h"
#include "Results.h"
#include "SourceFilterCore.h"

#include <cstring>

namespace {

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
    const HRESULT activated = CStreamPinCore::Active();
    // The filter stays stopped, and a pin left streaming would refuse every format change.
    if (FAILED(activated)) {
        SectionLock lock(CaptureLock);
        Streaming = FALSE;
    }
    return activated;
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
        HRESULT waited = S_OK;
        // Looked at again after WaitingForData is set: see StopCapture.
        if (Streaming) waited = device->WaitForData(1, INFINITE);
        WaitingForData = false;
        if (!ReadReadyBytes(device, buffer, size, &filled)) {
            // A replay whose last byte has been delivered ends the stream.
            if (waited == VN_S_ENDED) return S_FALSE;
            if (size != 0) std::memset(buffer, 0, size);
            filled = 0;
            if (Streaming) Sleep(kEmptyDevicePauseMs);
        }
    }
    DebugTrace("\n buffer size : %lu ", filled);

    SilenceIfAsked(buffer, filled);

    sample->SetActualDataLength(static_cast<long>(filled));
    REFERENCE_TIME start = StreamTime;
    // A format without a byte rate gives samples without a duration.
    const DWORD byteRate = Format.ByteRate();
    if (byteRate != 0) StreamTime += static_cast<REFERENCE_TIME>(filled * kTicksPerSecond / byteRate);
    REFERENCE_TIME end = StreamTime;
    sample->SetTime(&start, &end);
    return S_OK;
}

void CHalcyraStream::SilenceIfAsked(BYTE* buffer, DWORD filled) {
    if (SilenceOn == 0) return;
    ++SilenceCount;
    if (SilenceCount > SilenceLimit) SilenceOn = 0;
    if (filled != 0) std::memset(buffer, 0, filled);
    DebugTrace("\n buffer silence count: %lu ", SilenceCount);
}

HRESULT CHalcyraStream::BuildMediaType(CMediaTypeRecord* type) {
    return BuildCaptureMediaType(Format, *type);
}

HRESULT CHalcyraStream::TestMediaType(const AM_MEDIA_TYPE* type) {
    return TestCaptureMediaType(*type);
}

HRESULT CHalcyraStream::SetMediaType(const AM_MEDIA_TYPE* type) {
    DebugTrace("\n SetMediaType");
    RETURN_IF_FAILED(CStreamPinCore::SetMediaType(type));
    return AdoptFormat(Format, *type);
}

HRESULT CHalcyraStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return DecideCaptureBuffers(Format, allocator, request);
}

HRESULT CHalcyraStream::SetFormatInPlace(const CMediaTypeRecord& type, bool* needsConnection) {
    *needsConnection = false;
    // While streaming nothing changes; only the type already in use counts as set.
    if (Streaming) return ConnectionType == type ? S_OK : VFW_E_NOT_STOPPED;
    RETURN_IF_FAILED(TestMediaType(&type));
    RETURN_IF_FAILED(TestDeliverableFormat(type));
    if (type == ConnectionType || !Peer || SourceFilter->Graph == nullptr) return SetMediaType(&type);
    *needsConnection = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::SetFormat(AM_MEDIA_TYPE* type) {
    DebugTrace("\n Set Format");
    RETURN_HR_IF_NULL(E_POINTER, type);
    const CMediaTypeRecord copy(*type);
    IFilterGraph* graph = nullptr;
    {
        SectionLock lock(SourceFilter->StateLock);
        bool needsConnection = false;
        const HRESULT set = SetFormatInPlace(copy, &needsConnection);
        if (FAILED(set) || !needsConnection) return set;
        graph = SourceFilter->Graph;
    }
    // Outside every lock of the pin: the graph calls back into it.
    return MakeGraphLockedChange(graph, [&] { return ReconnectWithFormat(graph, copy); });
}

HRESULT CHalcyraStream::ReconnectWithFormat(IFilterGraph* graph, const CMediaTypeRecord& type) {
    ComPtr<IPin> peer;
    FILTER_STATE state = State_Stopped;
    CMediaTypeRecord offered;
    CMediaTypeRecord previousType;
    CaptureFormat previousFormat;
    {
        SectionLock lock(SourceFilter->StateLock);
        // Looked at again: the graph may have run, or the pin lost its peer, since.
        bool needsConnection = false;
        const HRESULT set = SetFormatInPlace(type, &needsConnection);
        if (FAILED(set) || !needsConnection) return set;
        peer = Peer;
        state = Filter->FilterState;
        // The pin's own type for the format, its alignment and byte rate derived anew.
        CaptureFormat adopted = Format;
        RETURN_IF_FAILED(AdoptFormat(adopted, type));
        RETURN_IF_FAILED(BuildCaptureMediaType(adopted, offered));
        previousType = ConnectionType;
        previousFormat = Format;
    }
    // Nothing has changed yet; a peer that refuses the type keeps its connection.
    if (peer->QueryAccept(&offered) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    if (state != State_Stopped) {
        // A paused filter that does not stream is not reconnected; its peer is only asked.
        SectionLock lock(SourceFilter->StateLock);
        return SetMediaType(&type);
    }
    RETURN_IF_FAILED(graph->Disconnect(peer.get()));
    HRESULT connected = graph->Disconnect(static_cast<IPin*>(this));
    if (SUCCEEDED(connected)) connected = graph->ConnectDirect(static_cast<IPin*>(this), peer.get(), &offered);
    if (SUCCEEDED(connected)) return S_OK;

    // The new type could not be agreed: the old connection comes back, with its format.
    {
        SectionLock lock(SourceFilter->StateLock);
        Format = previousFormat;
    }
    graph->Disconnect(static_cast<IPin*>(this));
    graph->ConnectDirect(static_cast<IPin*>(this), peer.get(), &previousType);
    return connected;
}

HRESULT STDMETHODCALLTYPE CHalcyraStream::GetFormat(AM_MEDIA_TYPE** type) {
    RETURN_HR_IF_NULL(E_INVALIDARG, type);
    CMediaTypeRecord built;
    {
        SectionLock lock(SourceFilter->StateLock);
        if (FAILED(BuildMediaType(&built)) || built.cbFormat == 0) return E_FAIL;
    }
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
    RETURN_IF_FAILED(CreateDeviceBesideThisModule(device.put()));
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
    // The layout's byte rate, in which the buffers are counted.
    const PcmLayout& layout = format;
    const double bytes = layout.ByteRate() * seconds;
    // Also refuses a duration that is not a number.
    if (!(seconds >= 0.0) || !(bytes < kByteCountLimit)) return E_INVALIDARG;
    // Before an allocator is agreed, the size that it would be asked for.
    const DWORD buffer = format.BufferBytes != 0 ? format.BufferBytes : TwentiethSecondBytes(format);
    RETURN_HR_IF(VFW_E_INVALIDMEDIATYPE, buffer == 0);
    SilenceLimit = static_cast<DWORD>(bytes) / buffer + 1;
    return S_OK;
}
