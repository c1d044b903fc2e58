/*
 * Takes samples from the upstream pin, cuts them at the frame limit, replaces the leading ones
 * with silence, and writes and measures them, or only counts them when there is no file. A file
 * run connects the pin, opens the output while stopped, streams, stops, and then closes or
 * discards the output. Connection data is changed under the filter's stateLock_ and streaming data
 * under receiveLock_; code that needs both takes stateLock_ first. The end of a stream and a full
 * output are recorded as flags, which ClaimCompletion turns into one completion event once the
 * filter runs.
 */
#include "CaptureSinkPin.h"

#include "CaptureSink.h"
#include "ListEnumerator.h"
#include "Results.h"

#include <algorithm>
#include <cstring>

namespace {

const wchar_t InputPinName[] = L"Input";

}  // namespace

CaptureSinkPin::CaptureSinkPin(CaptureSink& filter) : filter_(filter) {}

// The counters and the stored failure are reset only after the file has opened, so a failed open
// leaves the figures of the previous run readable. The frame limit and the leading silence are not
// touched and carry over.
HRESULT CaptureSinkPin::OpenOutput(const std::wstring& path) {
    SectionLock state(filter_.stateLock_);
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !peer_);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, filter_.state_ != State_Stopped);
    SectionLock receive(receiveLock_);
    RETURN_HR_IF(E_UNEXPECTED, writer_.IsOpen() || countOnly_);
    RETURN_IF_FAILED(writer_.Open(path, reinterpret_cast<const WAVEFORMATEX*>(connectionType_.pbFormat),
                                  connectionType_.cbFormat, WavWriter::Existing::KeepUntilData));
    fileType_ = connectionType_;
    meter_.Configure(format_.Layout.Channels, format_.Layout.BitsPerSample);
    bytes_ = 0;
    firstAudioTick_ = 0;
    finished_ = false;
    completeNotified_ = false;
    failure_ = S_OK;
    return S_OK;
}

HRESULT CaptureSinkPin::CloseOutput() { return EndOutput(false); }

HRESULT CaptureSinkPin::DiscardOutput() { return EndOutput(true); }

// Being stopped means that no sample can still be written. Byte count, peaks and failure_ are
// kept, so Progress and Failure still answer after the file is closed. Clearing fileType_ lets the
// pin accept other PCM formats again.
HRESULT CaptureSinkPin::EndOutput(bool discard) {
    SectionLock state(filter_.stateLock_);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, filter_.state_ != State_Stopped);
    SectionLock receive(receiveLock_);
    fileType_ = CMediaTypeRecord();
    return discard ? writer_.Discard() : writer_.Close();
}


// Needs no stateLock_, so it can run during a capture; receiveLock_ places it between two samples,
// never in the middle of a write. With no file open it answers S_FALSE.
HRESULT CaptureSinkPin::RefreshOutput() {
    SectionLock receive(receiveLock_);
    return writer_.IsOpen() ? writer_.Refresh() : S_FALSE;
}

// The mode excludes a file in both directions: it is refused while one is open, and OpenOutput
// refuses once it is set. The observer is kept as a plain pointer, so it must outlive the
// streaming.
HRESULT CaptureSinkPin::CountOnly(SampleObserver* observer) {
    SectionLock state(filter_.stateLock_);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, filter_.state_ != State_Stopped);
    SectionLock receive(receiveLock_);
    RETURN_HR_IF(E_UNEXPECTED, writer_.IsOpen());
    countOnly_ = true;
    observer_ = observer;
    return S_OK;
}

void CaptureSinkPin::SetFrameLimit(ULONGLONG frames) {
    SectionLock receive(receiveLock_);
    frameLimit_ = frames;
}

void CaptureSinkPin::SetLeadingSilence(ULONGLONG frames) {
    SectionLock receive(receiveLock_);
    silentFrames_ = frames;
}

SinkProgress CaptureSinkPin::Progress(bool recentPeaks) {
    SectionLock receive(receiveLock_);
    SinkProgress progress;
    progress.Bytes = bytes_;
    const UINT32 frameBytes = format_.Layout.FrameBytes();
    // The frame size can be zero before the first connection, hence the guard. With 4-byte frames,
    // 192000 bytes make 48000 frames.
    progress.Frames = frameBytes != 0 ? bytes_ / frameBytes : 0;
    progress.Peaks = recentPeaks ? meter_.TakeRecentPeaks() : meter_.Peaks();
    progress.FirstAudioTick = firstAudioTick_;
    return progress;
}

PcmBlock CaptureSinkPin::Format() {
    SectionLock receive(receiveLock_);
    return format_;
}

bool CaptureSinkPin::Finished() {
    SectionLock receive(receiveLock_);
    return finished_;
}

bool CaptureSinkPin::FileFull() {
    SectionLock receive(receiveLock_);
    // Tells a finish caused by the file size from one caused by the frame limit; without a file
    // there is no such size.
    return !countOnly_ && writer_.LimitReached();
}

HRESULT CaptureSinkPin::Failure() {
    SectionLock receive(receiveLock_);
    return failure_;
}

bool CaptureSinkPin::ChangeStreamState(FILTER_STATE state) {
    SectionLock receive(receiveLock_);
    streamState_ = state;
    // finished_ and failure_ survive a stop; OpenOutput is what clears them. Running again after a
    // finished capture therefore claims completion at once, without waiting for a sample.
    if (state == State_Stopped) {
        // Stopping ends the run: a new one may end its stream again.
        flushing_ = false;
        endOfStream_ = false;
        completeNotified_ = false;
    }
    return ClaimCompletion();
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    if (iid == IID_IUnknown || iid == IID_IPin) return HandOutInterface(static_cast<IPin*>(this), out);
    if (iid == IID_IMemInputPin) return HandOutInterface(static_cast<IMemInputPin*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

// The pin is a member of the filter, so a reference to the pin has to keep the whole filter alive.
ULONG STDMETHODCALLTYPE CaptureSinkPin::AddRef() { return filter_.AddRef(); }
ULONG STDMETHODCALLTYPE CaptureSinkPin::Release() { return filter_.Release(); }

HRESULT STDMETHODCALLTYPE CaptureSinkPin::Connect(IPin*, const AM_MEDIA_TYPE*) {
    // An input pin does not connect: the output pin's Connect calls ReceiveConnection.
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    RETURN_HR_IF(E_POINTER, connector == nullptr || type == nullptr);
    SectionLock state(filter_.stateLock_);
    RETURN_HR_IF(VFW_E_ALREADY_CONNECTED, peer_);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, filter_.state_ != State_Stopped);
    PIN_DIRECTION direction = PINDIR_INPUT;
    RETURN_IF_FAILED(connector->QueryDirection(&direction));
    RETURN_HR_IF(VFW_E_INVALID_DIRECTION, direction != PINDIR_OUTPUT);
    PcmBlock format;
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !Acceptable(*type, &format));
    connectionType_ = *type;
    // The assignment reports no error itself; a format block of the wrong size shows that its
    // memory could not be allocated. peer_ is set only after this check, so a failed copy leaves
    // the pin unconnected.
    RETURN_HR_IF(E_OUTOFMEMORY, connectionType_.cbFormat != type->cbFormat);

    peer_ = ComPtr<IPin>(connector);
    SectionLock receive(receiveLock_);
    format_ = format;
    // With a file open, Acceptable has already insisted on the same type, so the meter keeps the
    // peaks measured so far across a reconnection.
    if (!writer_.IsOpen()) meter_.Configure(format.Layout.Channels, format.Layout.BitsPerSample);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::Disconnect() {
    SectionLock state(filter_.stateLock_);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, filter_.state_ != State_Stopped);
    // Only the peer and the allocator are dropped. The format and the file's type stay, so an open
    // file can continue after a reconnection and Progress can still convert bytes to frames.
    if (!peer_) return S_FALSE;
    peer_.reset();
    allocator_.reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::ConnectedTo(IPin** pin) {
    RETURN_HR_IF_NULL(E_POINTER, pin);
    SectionLock state(filter_.stateLock_);
    *pin = ComPtr<IPin>(peer_).detach();
    return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    SectionLock state(filter_.stateLock_);
    // Cleared first, so that the caller holds an empty type it can free even when the call fails.
    std::memset(type, 0, sizeof *type);
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !peer_);
    DeepCopyMediaType(type, &connectionType_);
    if (type->cbFormat != connectionType_.cbFormat) {
        ClearMediaType(type);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::QueryPinInfo(PIN_INFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    info->pFilter = &filter_;
    // The caller receives a reference to the filter and must release it.
    filter_.AddRef();
    info->dir = PINDIR_INPUT;
    static_assert(sizeof InputPinName <= sizeof info->achName, "pin name fits");
    std::memcpy(info->achName, InputPinName, sizeof InputPinName);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::QueryDirection(PIN_DIRECTION* direction) {
    RETURN_HR_IF_NULL(E_POINTER, direction);
    *direction = PINDIR_INPUT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::QueryId(LPWSTR* id) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof InputPinName));
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, *id);
    std::memcpy(*id, InputPinName, sizeof InputPinName);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    SectionLock state(filter_.stateLock_);
    PcmBlock format;
    return Acceptable(*type, &format) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::EnumMediaTypes(IEnumMediaTypes** types) {
    // No preferred types: the upstream pin proposes its own.
    return SinkMediaTypeEnumerator::Create(static_cast<IBaseFilter*>(&filter_), {}, types);
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

// Refused when stopped and ignored during a flush. While paused the end is only noted, and
// ChangeStreamState claims the completion when the filter runs.
HRESULT STDMETHODCALLTYPE CaptureSinkPin::EndOfStream() {
    bool due = false;
    {
        SectionLock receive(receiveLock_);
        RETURN_HR_IF(VFW_E_WRONG_STATE, streamState_ == State_Stopped);
        if (flushing_) return S_OK;
        endOfStream_ = true;
        due = ClaimCompletion();
    }
    if (due) Post(PendingEvent::Complete, S_OK);
    return S_OK;
}

// Samples are turned away with S_FALSE until EndFlush. The end of stream is forgotten, so the data
// after the flush can end anew, but finished_ stays: a flush does not reopen a full output.
HRESULT STDMETHODCALLTYPE CaptureSinkPin::BeginFlush() {
    SectionLock receive(receiveLock_);
    flushing_ = true;
    endOfStream_ = false;
    completeNotified_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::EndFlush() {
    SectionLock receive(receiveLock_);
    flushing_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT STDMETHODCALLTYPE CaptureSinkPin::GetAllocator(IMemAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    SectionLock state(filter_.stateLock_);
    // Created on the first request and kept, so later requests get the same allocator.
    if (!offeredAllocator_) {
        RETURN_IF_FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                          offeredAllocator_.put_void()));
    }
    *allocator = ComPtr<IMemAllocator>(offeredAllocator_).detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    SectionLock state(filter_.stateLock_);
    allocator_ = ComPtr<IMemAllocator>(allocator);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The result and the event are decided under the lock, then acted on outside it. The observer sees
// only samples answered with S_OK, so not the one that reaches the frame limit.
HRESULT STDMETHODCALLTYPE CaptureSinkPin::Receive(IMediaSample* sample) {
    RETURN_HR_IF_NULL(E_POINTER, sample);
    PendingEvent event = PendingEvent::None;
    SampleObserver* observer = nullptr;
    HRESULT hr;
    {
        SectionLock receive(receiveLock_);
        hr = TakeSample(sample, &event);
        observer = observer_;
    }
    Post(event, hr);
    if (hr == S_OK && observer != nullptr) hr = observer->OnSample(sample);
    return hr;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    RETURN_HR_IF(E_POINTER, samples == nullptr || processed == nullptr);
    *processed = 0;
    HRESULT hr = S_OK;
    // The first answer other than S_OK ends the loop and is returned, so the count covers only
    // samples answered with S_OK.
    while (*processed < count && hr == S_OK) {
        hr = Receive(samples[*processed]);
        if (hr == S_OK) ++*processed;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CaptureSinkPin::ReceiveCanBlock() { return S_FALSE; }

bool CaptureSinkPin::Acceptable(const AM_MEDIA_TYPE& type, PcmBlock* format) const {
    if (FAILED(ReadPcmFormat(type, format))) return false;
    // An open file keeps its format: a new connection must bring the same one.
    return fileType_.cbFormat == 0 || fileType_ == type;
}

HRESULT CaptureSinkPin::TakeSample(IMediaSample* sample, PendingEvent* event) {
    RETURN_HR_IF(VFW_E_WRONG_STATE, streamState_ == State_Stopped || !(writer_.IsOpen() || countOnly_));
    // The first failure sticks: later samples get the same code back, and no second abort event is
    // posted.
    RETURN_IF_FAILED(failure_);
    if (flushing_ || finished_) return S_FALSE;
    RETURN_HR_IF(VFW_E_SAMPLE_REJECTED_EOS, endOfStream_);

    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        // fileType_ is changed only with both locks held, so reading it under receiveLock_ alone
        // is enough here.
        const bool same = fileType_ == *changed;
        DestroyMediaType(changed);
        if (!same) {
            failure_ = VFW_E_TYPE_NOT_ACCEPTED;
            *event = PendingEvent::ErrorAbort;
            return failure_;
        }
    }

    BYTE* data = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&data));
    DWORD bytes = static_cast<DWORD>(std::max(sample->GetActualDataLength(), 0L));
    const UINT32 frameBytes = format_.Layout.FrameBytes();
    if (frameLimit_ != 0) {
        // The inner minimum keeps the unsigned subtraction from wrapping. For example, a limit of
        // 48000 frames of 4 bytes is 192000 bytes; with 190000 already taken, room is 2000 and a
        // 3840-byte sample is cut to that.
        const ULONGLONG room = frameLimit_ * frameBytes - std::min(bytes_, frameLimit_ * frameBytes);
        bytes = static_cast<DWORD>(std::min<ULONGLONG>(bytes, room));
    }
    // Without a file the whole cut sample counts as taken; WriteBytes otherwise overwrites this
    // with what it wrote.
    DWORD written = bytes;
    HRESULT hr = S_OK;
    if (!countOnly_) hr = WriteBytes(data, bytes, &written);
    if (written != 0 && firstAudioTick_ == 0) firstAudioTick_ = GetTickCount64();
    // Counted before the failure check, so that the total includes the part of a failed write that
    // was written.
    bytes_ += written;
    if (FAILED(hr)) {
        failure_ = hr;
        *event = PendingEvent::ErrorAbort;
        return hr;
    }
    const bool limitReached = frameLimit_ != 0 && bytes_ >= frameLimit_ * frameBytes;
    const bool fileFull = !countOnly_ && writer_.LimitReached();
    if (!fileFull && !limitReached) return S_OK;
    finished_ = true;
    // If the filter is only paused, nothing is claimed now; finished_ stays set and the change to
    // running claims it.
    if (ClaimCompletion()) *event = PendingEvent::Complete;
    // Tells the upstream pin to send no more.
    return S_FALSE;
}

// Silence replaces incoming audio by position and is not inserted, so the length stays the same.
// For example, with 1000 silent frames of 4 bytes and 3000 bytes already taken, a 3840-byte sample
// gives 1000 bytes of silence and then its own last 2840 bytes.
HRESULT CaptureSinkPin::WriteBytes(const BYTE* data, DWORD bytes, DWORD* written) {
    const ULONGLONG silentBytes = silentFrames_ * format_.Layout.FrameBytes();
    const DWORD silent = static_cast<DWORD>(std::min<ULONGLONG>(bytes, silentBytes - std::min(bytes_, silentBytes)));
    DWORD silenceWritten = 0;
    if (silent != 0) {
        // Unsigned 8-bit PCM is silent at its middle value.
        silence_.assign(silent, format_.Layout.BitsPerSample == 8 ? 0x80 : 0);
        const HRESULT hr = writer_.Write(silence_.data(), silent, &silenceWritten);
        meter_.Measure(silence_.data(), silenceWritten);
        // Stops here when the silence was not fully accepted, because audio written after it would
        // land too early in the file.
        if (hr != S_OK) {
            *written = silenceWritten;
            return hr;
        }
    }
    DWORD rest = 0;
    const HRESULT hr = writer_.Write(data + silent, bytes - silent, &rest);
    // Only bytes the writer took are measured, silence included, so the peaks describe the file
    // and not the source.
    meter_.Measure(data + silent, rest);
    *written = silenceWritten + rest;
    return hr;
}

// Called under receiveLock_ from Receive, EndOfStream and state changes. Testing and setting the
// flag in one step there lets just one of them post the event.
bool CaptureSinkPin::ClaimCompletion() {
    if (!(endOfStream_ || finished_) || completeNotified_ || streamState_ != State_Running) return false;
    completeNotified_ = true;
    return true;
}

// Must be called with receiveLock_ released, as the graph may react by stopping the filter, which
// needs that lock.
void CaptureSinkPin::Post(PendingEvent event, HRESULT failure) {
    switch (event) {
    case PendingEvent::Complete:
        filter_.PostComplete();
        break;
    case PendingEvent::ErrorAbort:
        filter_.PostErrorAbort(failure);
        break;
    case PendingEvent::None:
        break;
    }
}
