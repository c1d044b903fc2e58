#include "CaptureDeviceStream.h"

#include "CaptureCapabilities.h"
#include "DeviceLibraryLoader.h"
#include "Results.h"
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
constexpr LONG kPinsOwn = -1;

bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }

bool BufferSizeFits(LONG size, const CaptureFormat& format) {
    const DWORD frame = format.Layout().FrameBytes();
    if (size == kPinsOwn) return true;
    if (frame == 0 || size <= 0 || static_cast<DWORD>(size) % frame != 0) return false;
    const UINT64 bytesPerSecond = static_cast<UINT64>(frame) * format.SampleRate;
    const UINT64 bytes = static_cast<UINT64>(size);
    return bytes * kShortestBufferDivisor >= bytesPerSecond && bytes <= bytesPerSecond * kLongestBufferSeconds;
}

bool SuggestionFits(const ALLOCATOR_PROPERTIES& suggestion, const CaptureFormat& format) {
    return (suggestion.cBuffers == kPinsOwn || (suggestion.cBuffers >= 1 && suggestion.cBuffers <= kMostBuffers)) &&
           BufferSizeFits(suggestion.cbBuffer, format) &&
           (suggestion.cbAlign == kPinsOwn || (IsPowerOfTwo(suggestion.cbAlign) && suggestion.cbAlign <= kLargestAlignment)) &&
           (suggestion.cbPrefix == kPinsOwn || (suggestion.cbPrefix >= 0 && suggestion.cbPrefix <= kLargestPrefix));
}

HRESULT NewDeviceSetup(ComPtr<IRecordingDevice>* device, ComPtr<IRecordingDeviceSetup>* setup) {
    IRecordingDevice* created = nullptr;
    RETURN_IF_FAILED(CreateDeviceFromLibrary(&created));
    device->attach(created);
    return created->QueryInterface(IID_IRecordingDeviceSetup, setup->put_void());
}

// The type's wave format block, read no further than cbFormat says it reaches.
bool CopyWaveBlock(const AM_MEDIA_TYPE& type, WAVEFORMATEXTENSIBLE* block) {
    *block = WAVEFORMATEXTENSIBLE{};
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(PCMWAVEFORMAT)) return false;
    std::memcpy(block, type.pbFormat, type.cbFormat < sizeof *block ? type.cbFormat : sizeof *block);
    if (type.cbFormat < sizeof(WAVEFORMATEX)) block->Format.cbSize = 0;
    return block->Format.wFormatTag != WAVE_FORMAT_EXTENSIBLE || type.cbFormat >= sizeof *block;
}

// A host that took a capability's type may have set only its rate, channels and bits:
// the rest follows from them, as the pin derives it for the type it delivers (the
// library fills every bit of a sample, so the valid bits are the sample's).
void DeriveFromSampleFormat(WAVEFORMATEXTENSIBLE* block) {
    WAVEFORMATEX& wave = block->Format;
    const PcmLayout layout = PcmLayout::Of(wave);
    wave.nBlockAlign = static_cast<WORD>(layout.FrameBytes());
    wave.nAvgBytesPerSec = layout.ByteRate();
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) block->Samples.wValidBitsPerSample = wave.wBitsPerSample;
}

}  // namespace

CCaptureDeviceStream::CCaptureDeviceStream(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name)
    : CHalcyraStream(status, filter, name) {
    CaptureEnabled = true;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_ISpecifyPropertyPages) return HandOutInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    if (iid == IID_IKsPropertySet) return HandOutInterface(static_cast<IKsPropertySet*>(this), out);
    if (iid == IID_IAMBufferNegotiation) return HandOutInterface(static_cast<IAMBufferNegotiation*>(this), out);
    return CHalcyraStream::InnerQueryInterface(iid, out);
}

HRESULT CCaptureDeviceStream::Active() {
    if (!CaptureEnabled) return CHalcyraStream::Active();
    RETURN_IF_FAILED(OpenDevice());
    const HRESULT active = CHalcyraStream::Active();
    if (FAILED(active)) Device.get()->Close();
    return active;
}

HRESULT CCaptureDeviceStream::Deactivate() {
    const HRESULT deactivated = CHalcyraStream::Deactivate();
    if (IRecordingDevice* device = Device.get()) device->Close();
    return deactivated;
}

HRESULT CCaptureDeviceStream::OpenDevice() {
    if (Device.get() == nullptr) {
        RecordingDeviceHolder created;
        if (FAILED(CreateDeviceFromLibrary(created.put()))) return VFW_E_NO_CAPTURE_HARDWARE;
        // Kept until the pin goes, as an attached device is.
        Device.attach(std::move(created));
    }
    IRecordingDevice* device = Device.get();
    CMediaTypeRecord type;
    RETURN_IF_FAILED(BuildMediaType(&type));
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    return SUCCEEDED(OpenSource(device, source_, *format, SuggestedPeriodMs())) ? S_OK : VFW_E_NO_CAPTURE_HARDWARE;
}

UINT32 CCaptureDeviceStream::SuggestedPeriodMs() const {
    if (!suggested_ || suggestion_.cbBuffer == kPinsOwn || Format.ByteRate == 0) return 0;
    const UINT64 ms = static_cast<UINT64>(Format.BufferBytes) * 1000 / Format.ByteRate;
    return static_cast<UINT32>(std::clamp<UINT64>(ms, VN_MIN_PERIOD_MS, VN_MAX_PERIOD_MS));
}

HRESULT CCaptureDeviceStream::TestMediaType(const AM_MEDIA_TYPE* type) {
    RETURN_IF_FAILED(CHalcyraStream::TestMediaType(type));
    if (type->cbFormat == 0) return S_OK;
    WAVEFORMATEXTENSIBLE block;
    RETURN_HR_IF(E_INVALIDARG, !CopyWaveBlock(*type, &block));
    DeriveFromSampleFormat(&block);
    ComPtr<IRecordingDevice> device;
    ComPtr<IRecordingDeviceSetup> setup;
    // Without the library nothing is delivered at all; its absence shows at Pause.
    if (FAILED(NewDeviceSetup(&device, &setup))) return S_OK;
    // The library's own check of what it delivers decides.
    return SUCCEEDED(setup->SetFormat(&block.Format)) ? S_OK : E_INVALIDARG;
}

HRESULT CCaptureDeviceStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    SectionLock lock(SourceFilter->StateLock);
    // The pin's own request first: it fills what the suggestion leaves to the pin.
    RETURN_IF_FAILED(CHalcyraStream::DecideBufferSize(allocator, request));
    if (!suggested_) return S_OK;
    const LONG frame = static_cast<LONG>(Format.Layout().FrameBytes());
    if (suggestion_.cBuffers != kPinsOwn) request->cBuffers = suggestion_.cBuffers;
    if (suggestion_.cbBuffer != kPinsOwn) request->cbBuffer = std::max(suggestion_.cbBuffer / frame, 1L) * frame;
    if (suggestion_.cbAlign != kPinsOwn) request->cbAlign = suggestion_.cbAlign;
    if (suggestion_.cbPrefix != kPinsOwn) request->cbPrefix = suggestion_.cbPrefix;
    ALLOCATOR_PROPERTIES granted = {};
    RETURN_IF_FAILED(allocator->SetProperties(request, &granted));
    RETURN_HR_IF(E_FAIL, granted.cbBuffer < request->cbBuffer);
    Format.BufferBytes = static_cast<DWORD>(request->cbBuffer);
    return S_OK;
}

CaptureFormat CCaptureDeviceStream::NativeFormat() {
    CaptureFormat native;
    ComPtr<IRecordingDevice> device;
    ComPtr<IRecordingDeviceSetup> setup;
    WAVEFORMATEXTENSIBLE block = {};
    if (FAILED(NewDeviceSetup(&device, &setup)) || FAILED(device->GetFormat(&block))) return native;
    CMediaTypeRecord type;
    if (SUCCEEDED(MakeAudioMediaType(&block.Format, &type, TRUE))) AdoptFormat(native, type);
    return native;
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
    RETURN_HR_IF(S_FALSE, index >= kCapabilityCount);
    CMediaTypeRecord described;
    AUDIO_STREAM_CONFIG_CAPS ranges;
    RETURN_IF_FAILED(DescribeCapability(index, NativeFormat(), &described, &ranges));
    AM_MEDIA_TYPE* copy = CloneMediaType(&described);
    if (copy == nullptr || copy->cbFormat == 0) {
        DestroyMediaType(copy);
        return E_OUTOFMEMORY;
    }
    *type = copy;
    std::memcpy(caps, &ranges, sizeof ranges);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::AttachDevice(DWORD openValue) {
    RETURN_HR_IF(E_INVALIDARG, !IsKnownOpenValue(openValue));
    CaptureDeviceSource source;
    source.OpenValue = openValue;
    return ChooseSource(source);
}

HRESULT CCaptureDeviceStream::ChooseSource(const CaptureDeviceSource& source) {
    SectionLock lock(SourceFilter->StateLock);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, Streaming);
    try {
        source_ = source;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    CaptureEnabled = true;
    return S_OK;
}

HRESULT CCaptureDeviceStream::CurrentSource(CaptureDeviceSource* source) {
    SectionLock lock(SourceFilter->StateLock);
    try {
        *source = source_;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

namespace {

HRESULT CheckCategoryProperty(REFGUID set, DWORD id) {
    RETURN_HR_IF(E_PROP_SET_UNSUPPORTED, set != AMPROPSETID_Pin);
    RETURN_HR_IF(E_PROP_ID_UNSUPPORTED, id != AMPROPERTY_PIN_CATEGORY);
    return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID, DWORD) {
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
    RETURN_HR_IF(HResultFromWin32(ERROR_INSUFFICIENT_BUFFER), dataBytes < sizeof(GUID));
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    if (returned != nullptr) *returned = sizeof(GUID);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    RETURN_IF_FAILED(CheckCategoryProperty(set, id));
    if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    SectionLock lock(SourceFilter->StateLock);
    RETURN_HR_IF(VFW_E_ALREADY_CONNECTED, IsConnected());
    RETURN_HR_IF(E_INVALIDARG, !SuggestionFits(*properties, Format));
    suggestion_ = *properties;
    suggested_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCaptureDeviceStream::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    SectionLock lock(SourceFilter->StateLock);
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !IsConnected() || !Allocator);
    return Allocator->GetProperties(properties);
}
