/*
 * Runs the capture pin: it picks and opens the recording device, negotiates format and buffers,
 * and turns what the device captured into timed samples. Active opens the device with the current
 * format, source and period, the worker then calls FillSample and SendSample in turn, and
 * Deactivate closes the device unless a reservation keeps it open. The filter's state lock guards
 * the device's opening and closing and the buffer suggestion. The source has a small lock of its
 * own, since type checks read it without the state lock. A suggestion made before connecting
 * shapes both the allocator's buffers and the device's period.
 */
#include "CaptureDeviceStream.h"

#include "AllocationGuard.h"
#include "CaptureCapabilities.h"
#include "SourceFormats.h"
#include "DeviceLibraryClient.h"
#include "PowerOfTwo.h"
#include "ReferenceTime.h"
#include "Results.h"
#include "SampleAllocator.h"
#include "SourceFilterCore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The limits of a buffer suggestion.
constexpr LONG kMostBuffers = 64;
constexpr UINT64 kShortestBufferDivisor = 500;  // 2 ms: a 500th of a second
constexpr UINT64 kLongestBufferSeconds = 2;
constexpr LONG kLargestAlignment = 4096;
constexpr LONG kLargestPrefix = 4096;
// In a field of a suggestion this value leaves the choice to the pin.
constexpr LONG kPinsOwn = -1;

// The shortest and the longest buffer of the format, in whole frames.
UINT64 ShortestBufferFrames(const CaptureFormat& format) {
    // Rounded up, so a buffer is never shorter than 2 ms: 44100 Hz gives 88.2 and so 89 frames.
    return (static_cast<UINT64>(format.SampleRate) + kShortestBufferDivisor - 1) / kShortestBufferDivisor;
}
UINT64 LongestBufferFrames(const CaptureFormat& format) { return static_cast<UINT64>(format.SampleRate) * kLongestBufferSeconds; }

bool BufferSizeFits(LONG size, const CaptureFormat& format) {
    const DWORD frame = format.FrameBytes();
    if (size == kPinsOwn) return true;
    // The zero check comes first because the size is divided by the frame. For 16-bit stereo at
    // 48000 Hz a frame has 4 bytes, so sizes from 384 bytes (96 frames) to 384000 bytes (96000
    // frames) pass, in steps of 4.
    if (frame == 0 || size <= 0 || static_cast<DWORD>(size) % frame != 0) return false;
    const UINT64 frames = static_cast<UINT64>(size) / frame;
    return frames >= ShortestBufferFrames(format) && frames <= LongestBufferFrames(format);
}

bool SuggestionFits(const ALLOCATOR_PROPERTIES& suggestion, const CaptureFormat& format) {
    // Each field is judged by itself and may be left to the pin. The alignment must be a power of
    // two, while a prefix of 0 is allowed.
    return (suggestion.cBuffers == kPinsOwn || (suggestion.cBuffers >= 1 && suggestion.cBuffers <= kMostBuffers)) &&
           BufferSizeFits(suggestion.cbBuffer, format) &&
           (suggestion.cbAlign == kPinsOwn || (IsPowerOfTwo(suggestion.cbAlign) && suggestion.cbAlign <= kLargestAlignment)) &&
           (suggestion.cbPrefix == kPinsOwn || (suggestion.cbPrefix >= 0 && suggestion.cbPrefix <= kLargestPrefix));
}

// The type's wave format block, read no further than cbFormat says it reaches.
bool CopyWaveBlock(const AM_MEDIA_TYPE& type, WAVEFORMATEXTENSIBLE* block) {
    *block = WAVEFORMATEXTENSIBLE{};
    // The shortest block accepted is the old PCM one of 16 bytes, which ends before cbSize.
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(PCMWAVEFORMAT)) return false;
    std::memcpy(block, type.pbFormat, type.cbFormat < sizeof *block ? type.cbFormat : sizeof *block);
    // A block too short to contain the whole of cbSize must not leave part of it behind.
    if (type.cbFormat < sizeof(WAVEFORMATEX)) block->Format.cbSize = 0;
    // A block that calls itself extensible has to bring the whole structure, or its mask and
    // subformat would be read as zeros.
    return block->Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || type.cbFormat >= sizeof *block;
}

// A host that took a capability's type may have set only its rate, channels and bits:
// the rest follows from them, as the pin derives it for the type it delivers (the
// library fills every bit of a sample, so the valid bits are the sample's).
void DeriveFromSampleFormat(WAVEFORMATEXTENSIBLE* block) {
    WAVEFORMATEX& wave = block->Format;
    const PcmLayout layout = PcmLayout::Of(wave);
    // If a host takes 16-bit stereo at 48000 Hz and changes only the bits to 24, the frame goes
    // from 4 to 6 bytes and the byte rate from 192000 to 288000.
    wave.nBlockAlign = static_cast<WORD>(layout.FrameBytes());
    wave.nAvgBytesPerSec = layout.ByteRate();
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) block->Samples.wValidBitsPerSample = wave.wBitsPerSample;
}

}  // namespace

CCaptureDeviceStream::CCaptureDeviceStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name)
    : CHalcyraStream(status, filter, name),
      PushSource(*this) {
    // On from the start, so that Active opens a device even if no source was ever chosen by Load
    // or AttachDevice.
    CaptureEnabled = true;
    Format.KeepsHostBlock = true;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_ISpecifyPropertyPages) return HandOutInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    if (iid == IID_IKsPropertySet) return HandOutInterface(static_cast<IKsPropertySet*>(this), out);
    if (iid == IID_IAMBufferNegotiation) return HandOutInterface(static_cast<IAMBufferNegotiation*>(this), out);
    if (iid == IID_IAMStreamControl) return HandOutInterface(static_cast<IAMStreamControl*>(this), out);
    // IAMPushSource derives from IAMLatency, so one pointer answers for both.
    if (iid == IID_IAMPushSource || iid == IID_IAMLatency) {
        return HandOutInterface(static_cast<IAMPushSource*>(this), out);
    }
    if (iid == IID_ICaptureDeviceStatus) return HandOutInterface(static_cast<ICaptureDeviceStatus*>(this), out);
    return CHalcyraStream::InnerQueryInterface(iid, out);
}

HRESULT CCaptureDeviceStream::Active() {
    if (!CaptureEnabled) return CHalcyraStream::Active();
    // The failure is kept instead of returned: activation goes on, and FillSample hands the
    // failure to the worker.
    openFailure_ = OpenDevice();
    // Without a device the pin does not stream: only the worker starts, to end the
    // stream with the failure.
    if (FAILED(openFailure_)) return CStreamPinCore::Active();
    // Done before the base activates the pin, because the worker's FillSample uses the report.
    lossReport_.Restart();
    const HRESULT active = CHalcyraStream::Active();
    // A failed start must not leave the device open, unless a reservation holds it.
    if (FAILED(active) && Reservations == 0) CloseDevice();
    return active;
}

HRESULT CCaptureDeviceStream::FillSample(IMediaSample* sample) {
    if (FAILED(openFailure_)) return openFailure_;
    const HRESULT filled = FillWholeSample(sample);
    // Looked at after the fill whatever its result, so losses are noticed even when no sample came
    // of it.
    if (IRecordingDevice* device = Device.get()) lossReport_.Look(device, SourceFilter);
    return filled;
}

HRESULT CCaptureDeviceStream::Deactivate() {
    // The base deactivates before the device is closed, since the worker reads from that device.
    // The state lock is taken only after the base call has returned.
    const HRESULT deactivated = CHalcyraStream::Deactivate();
    SectionLock lock(SourceFilter->StateLock);
    if (Reservations == 0) CloseDevice();
    return deactivated;
}

// Leaves the device open for the present format, period and source, reusing an open one if nothing
// has changed. The library's device object is created once and stays attached; opening and closing
// act on that same object.
HRESULT CCaptureDeviceStream::OpenDevice() {
    SectionLock lock(SourceFilter->StateLock);
    if (Device.get() == nullptr) {
        RecordingDeviceHolder created;
        RETURN_IF_FAILED(CreateDeviceBesideThisModule(created.put()));
        // Kept until the pin goes, as an attached device is.
        Device.attach(std::move(created));
    }
    IRecordingDevice* device = Device.get();
    CMediaTypeRecord type;
    RETURN_IF_FAILED(BuildMediaType(&type));
    const UINT32 period = SuggestedPeriodMs();
    // A byte string of what the opening depends on: format block, open value, period and
    // identifier. A new setting that affects the opening has to be added here too, or a device
    // kept open would go on with the old one.
    std::vector<BYTE> wanted;
    RETURN_IF_FAILED(GuardAllocation([&] {
        wanted.assign(type.pbFormat, type.pbFormat + type.cbFormat);
        const auto* value = reinterpret_cast<const BYTE*>(&source_.OpenValue);
        wanted.insert(wanted.end(), value, value + sizeof source_.OpenValue);
        const auto* periodBytes = reinterpret_cast<const BYTE*>(&period);
        wanted.insert(wanted.end(), periodBytes, periodBytes + sizeof period);
        const auto* id = reinterpret_cast<const BYTE*>(source_.EndpointId.data());
        wanted.insert(wanted.end(), id, id + source_.EndpointId.size() * sizeof(WCHAR));
        return S_OK;
    }));
    if (wanted == openedWith_) {
        // What a kept device captured while the filter was stopped is not this run's.
        device->Flush();
        return S_OK;
    }
    // Also forgets what the device was opened with, so if the opening below fails, the next
    // attempt opens again instead of taking the device for a matching one.
    CloseDevice();
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    RETURN_IF_FAILED(OpenChosenSource(device, source_, *format, period));
    // Recorded only once the device is open.
    openedWith_ = std::move(wanted);
    return S_OK;
}

void CCaptureDeviceStream::CloseDevice() {
    // OpenDevice and Deactivate call this with the lock already held, so the lock has to admit the
    // same thread again.
    SectionLock lock(SourceFilter->StateLock);
    // The device is closed but stays attached for the next opening.
    if (IRecordingDevice* device = Device.get()) device->Close();
    openedWith_.clear();
}

HRESULT CCaptureDeviceStream::OnWorkerStart() {
    // Active holds StateLock while the worker starts, so the format stands still.
    runLayout_ = Format;
    // The meter takes its channel count from the copy just made, the same copy that SendSample
    // later gives to the mixer.
    Meter.Reset(runLayout_.Channels);
    reader_.Restart();
    // If the device does not offer its position, position_ stays empty and FillWholeSample
    // delivers nothing, as samples could not be timed.
    if (IRecordingDevice* device = Device.get()) device->QueryInterface(IID_IRecordingPosition, position_.put_void());
    return CHalcyraStream::OnWorkerStart();
}

HRESULT CCaptureDeviceStream::OnWorkerEnd() {
    Meter.Reset(0);
    // The position interface is held for the length of one run and fetched anew by the next
    // OnWorkerStart.
    position_.reset();
    return CHalcyraStream::OnWorkerEnd();
}

HRESULT CCaptureDeviceStream::SendSample(IMediaSample* sample) {
    // The shift comes before the times are read, so the start and stop requests are judged by the
    // times that the peer will see.
    ShiftTimes(sample);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    sample->GetTime(&start, &end);
    const Verdict verdict = Judge(start, end);
    const auto self = reinterpret_cast<LONG_PTR>(static_cast<IPin*>(this));
    // The events go out even when the sample itself is withheld, because a stop can fall on a
    // sample that is not delivered.
    if (verdict.Started) SourceFilter->PostGraphEvent(EC_STREAM_CONTROL_STARTED, self, verdict.StartCookie);
    if (verdict.Stopped) SourceFilter->PostGraphEvent(EC_STREAM_CONTROL_STOPPED, self, verdict.StopCookie);
    // A withheld sample is a success, so that the worker carries on to the next one.
    if (!verdict.Deliver) return S_OK;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The level is applied, and the peaks are taken, on delivered samples only. The layout is the
    // one copied when the worker started.
    if (Mixer != nullptr) Mixer->Apply(data, static_cast<DWORD>(sample->GetActualDataLength()), runLayout_, Meter);
    return CHalcyraStream::SendSample(sample);
}

UINT32 CCaptureDeviceStream::SuggestedPeriodMs() const {
    const DWORD byteRate = Format.ByteRate();
    // 0 means that no buffer size was suggested, so no period follows from one.
    if (!suggested_ || suggestion_.cbBuffer == kPinsOwn || byteRate == 0) return 0;
    // Uses the buffer size that DecideBufferSize settled, not the raw suggestion: 3840 bytes at
    // 192000 bytes a second make 20 ms. The product needs 64 bits, as it passes 32 bits from about
    // 4.3 million bytes on. The result is then held within the library's limits.
    const UINT64 ms = static_cast<UINT64>(Format.BufferBytes) * 1000 / byteRate;
    return static_cast<UINT32>(std::clamp<UINT64>(ms, VN_MIN_PERIOD_MS, VN_MAX_PERIOD_MS));
}

HRESULT CCaptureDeviceStream::TestMediaType(const AM_MEDIA_TYPE* type) {
    RETURN_IF_FAILED(CHalcyraStream::TestMediaType(type));
    // A type without a format block has nothing for the source to be asked about, so the base's
    // approval stands.
    if (type->cbFormat == 0) return S_OK;
    WAVEFORMATEXTENSIBLE block;
    RETURN_HR_IF(E_INVALIDARG, !CopyWaveBlock(*type, &block));
    // The source is asked about the completed copy. The host's own block is left as it came.
    DeriveFromSampleFormat(&block);
    RecordingSourceChoice source;
    RETURN_IF_FAILED(CurrentSource(&source));
    return SourceFormats(std::move(source)).Test(block.Format);
}

HRESULT CCaptureDeviceStream::ChooseAllocator(IMemInputPin* peerInput, IMemAllocator** out) {
    *out = nullptr;
    // The peer's wishes are where the request starts; DecideBufferSize then works on it.
    ALLOCATOR_PROPERTIES request = PeerRequirements(peerInput);
    ComPtr<IMemAllocator> own;
    own.attach(new (std::nothrow) CSampleAllocator());
    // The pin's own allocator is tried first. If it cannot be created or sized, or the peer
    // refuses it, it is released and the base negotiates in its own way.
    if (own && SUCCEEDED(DecideBufferSize(own.get(), &request)) &&
        SUCCEEDED(peerInput->NotifyAllocator(own.get(), FALSE))) {
        *out = own.detach();
        return S_OK;
    }
    return CHalcyraStream::ChooseAllocator(peerInput, out);
}

HRESULT CCaptureDeviceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // The pin's own request first: it fills what the suggestion leaves to the pin.
    RETURN_IF_FAILED(CHalcyraStream::DecideBufferSize(allocator, request));
    // Without a suggestion the properties that the base has just set on the allocator remain.
    if (!suggested_) return S_OK;
    if (suggestion_.cBuffers != kPinsOwn) request->cBuffers = suggestion_.cBuffers;
    if (suggestion_.cbBuffer != kPinsOwn) request->cbBuffer = SuggestedBufferBytes();
    if (suggestion_.cbAlign != kPinsOwn) request->cbAlign = suggestion_.cbAlign;
    if (suggestion_.cbPrefix != kPinsOwn) request->cbPrefix = suggestion_.cbPrefix;
    ALLOCATOR_PROPERTIES granted = {};
    // Sets the allocator a second time, now with the suggested fields in place of the base's.
    RETURN_IF_FAILED(allocator->SetProperties(request, &granted));
    // An allocator may grant less than it was asked for, and a smaller buffer would not hold the
    // suggested duration.
    RETURN_HR_IF(E_FAIL, granted.cbBuffer < request->cbBuffer);
    // The size asked for is kept, not the granted one, which may be larger, so the period derived
    // from it matches the suggestion.
    Format.BufferBytes = static_cast<DWORD>(request->cbBuffer);
    return S_OK;
}

LONG CCaptureDeviceStream::SuggestedBufferBytes() const {
    // Keeps the duration when the rate has changed since the suggestion: 480 frames at 48000 Hz
    // are 10 ms, which at 44100 Hz makes 441 frames.
    const UINT64 frames = suggestedRate_ == 0 ? 0 : suggestedFrames_ * Format.SampleRate / suggestedRate_;
    // The limits are applied again because they depend on the rate now in force. Multiplying by
    // the frame size afterwards keeps the buffer to whole frames.
    const UINT64 kept = std::clamp(frames, ShortestBufferFrames(Format), LongestBufferFrames(Format));
    return static_cast<LONG>(kept * Format.FrameBytes());
}

HRESULT CCaptureDeviceStream::WaitForDevice(IRecordingDevice* device) {
    // Starts as cancelled so that the loop is entered; if streaming has already ended, this is
    // returned without any wait.
    HRESULT waited = VN_S_CANCELLED;
    WaitingForData = true;
    // Streaming is looked at after WaitingForData is set, as CHalcyraStream's fill
    // does; a cancel while still streaming came from no stop and is waited through.
    while (Streaming && waited == VN_S_CANCELLED) waited = device->WaitForData(1, INFINITE);
    WaitingForData = false;
    return waited;
}

HRESULT CCaptureDeviceStream::FillWholeSample(IMediaSample* sample) {
    IRecordingDevice* const device = Device.get();
    // S_FALSE here and below means that there is no sample to send.
    if (device == nullptr || !position_) return S_FALSE;
    SectionLock lock(CaptureLock);
    // Checked under the lock, since streaming may have ended while this thread waited for it.
    if (!Streaming) return S_FALSE;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // A sample without a buffer gets size 0, so nothing is written through the null pointer.
    const DWORD size = buffer != nullptr ? static_cast<DWORD>(sample->GetSize()) : 0;
    const DWORD frameBytes = Format.FrameBytes();
    if (frameBytes == 0 || Format.SampleRate == 0) return S_FALSE;
    // The reader is given the wait as a callback and so decides itself when it has to wait for
    // more frames.
    const ReadSample read =
        reader_.Fill(device, position_.get(), buffer, size, frameBytes, [&] { return WaitForDevice(device); });
    if (read.Bytes == 0) return S_FALSE;
    SilenceIfAsked(buffer, read.Bytes);
    sample->SetActualDataLength(static_cast<long>(read.Bytes));
    // A frame count at the sample rate in 100 ns units, as a counter reading at its frequency.
    REFERENCE_TIME start = TicksFromCounter(static_cast<INT64>(read.FirstFrame), Format.SampleRate);
    // The end is converted from its own frame number rather than added to the start as a duration.
    // The next sample, if it follows without a gap, starts from that same number, so rounding
    // neither opens a gap nor adds up.
    const UINT64 endFrame = read.FirstFrame + read.Bytes / frameBytes;
    REFERENCE_TIME end = TicksFromCounter(static_cast<INT64>(endFrame), Format.SampleRate);
    sample->SetTime(&start, &end);
    // Tells the peer that frames are missing before this sample.
    if (read.AfterGap) sample->SetDiscontinuity(TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::GetNumberOfCapabilities(int* count, int* size) {
    RETURN_HR_IF(E_POINTER, count == nullptr || size == nullptr);
    *count = kCapabilityCount;
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
    RETURN_HR_IF(E_POINTER, type == nullptr || caps == nullptr);
    RETURN_HR_IF(E_INVALIDARG, index < 0);
    // An index past the end is not an error but the end of the list; a negative one is an error.
    RETURN_HR_IF(S_FALSE, index >= kCapabilityCount);
    RecordingSourceChoice source;
    RETURN_IF_FAILED(CurrentSource(&source));
    // The host is offered what the chosen source delivers, so the list can change after
    // ChooseSource.
    SourceFormats formats(std::move(source));
    const CaptureFormat own = formats.OwnFormat();
    CMediaTypeRecord described;
    AUDIO_STREAM_CONFIG_CAPS ranges;
    RETURN_IF_FAILED(DescribeCapability(index, own, formats.Ranges(own), &described, &ranges));
    AM_MEDIA_TYPE* copy = CloneMediaType(&described);
    // A copy without its format block is a failed allocation too, and is freed before the error is
    // returned.
    if (copy == nullptr || copy->cbFormat == 0) {
        DestroyMediaType(copy);
        return E_OUTOFMEMORY;
    }
    *type = copy;
    // Both results are written only after the copy has succeeded. The caller has to free the media
    // type.
    std::memcpy(caps, &ranges, sizeof ranges);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::AttachDevice(DWORD openValue) {
    RETURN_HR_IF(E_INVALIDARG, !VNIsKnownOpenValue(openValue));
    // A fresh choice has no identifier, so an endpoint chosen earlier by identifier gives way to
    // the open value.
    RecordingSourceChoice source;
    source.OpenValue = openValue;
    return ChooseSource(source);
}

HRESULT CCaptureDeviceStream::ChooseSource(const RecordingSourceChoice& source) {
    SectionLock lock(SourceFilter->StateLock);
    // The source cannot change under a running worker; the new one takes effect at the next
    // activation, when OpenDevice finds that its byte string differs.
    RETURN_HR_IF(VFW_E_NOT_STOPPED, Streaming);
    {
        // The state lock is taken first and this one inside it. It ends with the copy, so a type
        // check on another thread does not wait while the pin follows the source.
        SectionLock sourceLock(sourceLock_);
        RETURN_IF_FAILED(GuardAllocation([&] {
            source_ = source;
            return S_OK;
        }));
    }
    CaptureEnabled = true;
    // A connected pin keeps the format agreed with its peer. An unconnected one may move to a
    // format that suits the new source.
    if (!Peer) FollowSource(source);
    return S_OK;
}

bool CCaptureDeviceStream::CurrentSuggestion(ALLOCATOR_PROPERTIES* suggestion) {
    SectionLock lock(SourceFilter->StateLock);
    *suggestion = suggestion_;
    return suggested_;
}

void CCaptureDeviceStream::RestoreSuggestion(bool suggested, const ALLOCATOR_PROPERTIES& suggestion) {
    SectionLock lock(SourceFilter->StateLock);
    suggested_ = suggested;
    suggestion_ = suggestion;
}

void CCaptureDeviceStream::FollowSource(const RecordingSourceChoice& source) {
    CMediaTypeRecord current;
    if (FAILED(BuildMediaType(&current))) return;
    SourceFormats formats(source);
    // Only a plain refusal of the format changes it. Any other result, including a failure to ask
    // the source, keeps the format that the host may have set.
    if (formats.Test(*reinterpret_cast<const WAVEFORMATEX*>(current.pbFormat)) != VFW_E_TYPE_NOT_ACCEPTED) return;
    CaptureFormat own = formats.OwnFormat();
    CMediaTypeRecord type;
    if (SUCCEEDED(BuildCaptureMediaType(own, type))) SetMediaType(&type);
}

HRESULT CCaptureDeviceStream::CurrentSource(RecordingSourceChoice* source) {
    // Not StateLock: QueryAccept's test of a type reads the source without it, also on
    // a peer's thread.
    SectionLock lock(sourceLock_);
    return GuardAllocation([&] {
        *source = source_;
        return S_OK;
    });
}

namespace {

HRESULT CheckCategoryProperty(REFGUID set, DWORD id) {
    // The set is checked before the identifier, so a caller can tell an unknown set from an
    // unknown property.
    RETURN_HR_IF(E_PROP_SET_UNSUPPORTED, set != AMPROPSETID_Pin);
    RETURN_HR_IF(E_PROP_ID_UNSUPPORTED, id != AMPROPERTY_PIN_CATEGORY);
    return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID, DWORD) {
    // An unknown set still gets its own error, although setting fails in any case.
    RETURN_IF_FAILED(CheckCategoryProperty(set, id));
    // The category is read only.
    return E_PROP_ID_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataBytes,
                                                    DWORD* returned) {
    RETURN_IF_FAILED(CheckCategoryProperty(set, id));
    // No buffer at all asks for the size.
    if (data == nullptr && dataBytes == 0 && returned != nullptr) {
        *returned = sizeof(GUID);
        return S_OK;
    }
    RETURN_HR_IF_NULL(E_POINTER, data);
    // A larger buffer is accepted, and the count returned says how much of it was used.
    RETURN_HR_IF(HResultFromWin32(ERROR_INSUFFICIENT_BUFFER), dataBytes < sizeof(GUID));
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    if (returned != nullptr) *returned = sizeof(GUID);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    RETURN_IF_FAILED(CheckCategoryProperty(set, id));
    // A caller that only wants to know whether the property exists may pass null.
    if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    SectionLock lock(SourceFilter->StateLock);
    // The suggestion is used while an allocator is being agreed, so once connected it would come
    // too late.
    RETURN_HR_IF(VFW_E_ALREADY_CONNECTED, IsConnected());
    // Judged against the present format. The whole suggestion is refused if one field does not
    // fit, and an earlier one then stays in force.
    RETURN_HR_IF(E_INVALIDARG, !SuggestionFits(*properties, Format));
    suggestion_ = *properties;
    suggested_ = true;
    // Frames and rate are kept beside the bytes, because the format may still change before the
    // pin connects and SuggestedBufferBytes has to restore the duration. The division is sound
    // because the check above refuses a given size when the frame size is 0.
    suggestedFrames_ = properties->cbBuffer == kPinsOwn ? 0 : properties->cbBuffer / Format.FrameBytes();
    suggestedRate_ = Format.SampleRate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    SectionLock lock(SourceFilter->StateLock);
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !IsConnected() || !Allocator);
    // These are the properties in force on the agreed allocator, which can differ from the
    // suggestion.
    return Allocator->GetProperties(properties);
}
