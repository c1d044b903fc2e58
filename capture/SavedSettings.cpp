#include "SavedSettings.h"

#include "AllocationGuard.h"
#include "CaptureDeviceStream.h"
#include "InputMixer.h"
#include "Results.h"
#include "SourceFilterCore.h"

#include <cmath>
#include <cstring>

namespace {

constexpr DWORD kTag = 0x53444348;  // "HCDS"
constexpr WORD kVersion = 1;
constexpr size_t kHeaderBytes = 8;
constexpr size_t kFixedBytes = 54;
constexpr DWORD kSuggested = 1;
constexpr DWORD kMuted = 2;
// The wave format block as the host set it; neither: the one that fits the layout.
constexpr DWORD kPlainBlock = 4;
constexpr DWORD kExtensibleBlock = 8;

DWORD BlockFlag(WaveBlock block) {
    if (block == WaveBlock::Plain) return kPlainBlock;
    return block == WaveBlock::Extensible ? kExtensibleBlock : 0;
}
// The longest endpoint identifier a record holds, so that its size fits its field.
constexpr size_t kMostIdChars = (0xFFFF - kFixedBytes) / sizeof(WCHAR);

struct Settings {
    RecordingSourceChoice Source;
    CaptureFormat Format;
    bool Suggested = false;
    ALLOCATOR_PROPERTIES Suggestion = {};
    bool Muted = false;
    double Level = 1.0;
};

class Writer {
public:
    explicit Writer(std::vector<BYTE>& bytes) : bytes_(bytes) {}
    template <class T>
    void Put(T value) {
        BYTE raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof raw);
    }

private:
    std::vector<BYTE>& bytes_;
};

class Reader {
public:
    Reader(const BYTE* bytes, size_t size) : at_(bytes), left_(size) {}
    template <class T>
    T Take() {
        T value{};
        if (left_ >= sizeof value) std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        left_ -= sizeof value;
        return value;
    }

private:
    const BYTE* at_;
    size_t left_;
};

void WriteRecord(const Settings& settings, std::vector<BYTE>* record) {
    record->clear();
    Writer out(*record);
    const size_t idChars = settings.Source.EndpointId.size();
    out.Put(kTag);
    out.Put(kVersion);
    out.Put(static_cast<WORD>(kFixedBytes + idChars * sizeof(WCHAR)));
    out.Put(static_cast<DWORD>(idChars == 0 ? settings.Source.OpenValue : 0));
    out.Put(settings.Format.SampleRate);
    out.Put(settings.Format.Channels);
    out.Put(settings.Format.BitsPerSample);
    out.Put(settings.Format.ChannelMask);
    out.Put(static_cast<DWORD>((settings.Suggested ? kSuggested : 0) | (settings.Muted ? kMuted : 0) |
                               BlockFlag(settings.Format.Block)));
    out.Put(settings.Suggestion.cBuffers);
    out.Put(settings.Suggestion.cbBuffer);
    out.Put(settings.Suggestion.cbAlign);
    out.Put(settings.Suggestion.cbPrefix);
    out.Put(settings.Level);
    out.Put(static_cast<WORD>(idChars));
    for (WCHAR c : settings.Source.EndpointId) out.Put(c);
}

// The record's fields, checked for their own ranges; the device checks the rest.
HRESULT ParseRecord(const std::vector<BYTE>& record, Settings* settings) {
    Reader in(record.data() + kHeaderBytes, record.size() - kHeaderBytes);
    Settings read;
    read.Source.OpenValue = in.Take<DWORD>();
    read.Format.SampleRate = in.Take<DWORD>();
    read.Format.Channels = in.Take<WORD>();
    read.Format.BitsPerSample = in.Take<WORD>();
    read.Format.ChannelMask = in.Take<DWORD>();
    const DWORD flags = in.Take<DWORD>();
    read.Suggestion.cBuffers = in.Take<LONG>();
    read.Suggestion.cbBuffer = in.Take<LONG>();
    read.Suggestion.cbAlign = in.Take<LONG>();
    read.Suggestion.cbPrefix = in.Take<LONG>();
    read.Level = in.Take<double>();
    const WORD idChars = in.Take<WORD>();
    RETURN_HR_IF(E_INVALIDARG, record.size() != kFixedBytes + idChars * sizeof(WCHAR));
    RETURN_HR_IF(E_INVALIDARG, (flags & ~(kSuggested | kMuted | kPlainBlock | kExtensibleBlock)) != 0 ||
                                   (flags & (kPlainBlock | kExtensibleBlock)) == (kPlainBlock | kExtensibleBlock) ||
                                   !(read.Level >= 0.0 && read.Level <= 1.0));
    read.Suggested = (flags & kSuggested) != 0;
    read.Muted = (flags & kMuted) != 0;
    if ((flags & kPlainBlock) != 0) read.Format.Block = WaveBlock::Plain;
    if ((flags & kExtensibleBlock) != 0) read.Format.Block = WaveBlock::Extensible;
    RETURN_IF_FAILED(GuardAllocation([&] {
        for (WORD i = 0; i < idChars; ++i) read.Source.EndpointId.push_back(in.Take<WCHAR>());
        return S_OK;
    }));
    RETURN_HR_IF(E_INVALIDARG, idChars == 0 && !VNIsKnownOpenValue(read.Source.OpenValue));
    RETURN_HR_IF(E_INVALIDARG, idChars != 0 && read.Source.OpenValue != 0);
    *settings = std::move(read);
    return S_OK;
}

// The whole record from the stream: the header first, which says how much follows.
HRESULT ReadRecord(IStream* stream, std::vector<BYTE>* record) {
    BYTE header[kHeaderBytes];
    ULONG read = 0;
    RETURN_IF_FAILED(stream->Read(header, sizeof header, &read));
    RETURN_HR_IF(STG_E_READFAULT, read != sizeof header);
    Reader in(header, sizeof header);
    const DWORD tag = in.Take<DWORD>();
    const WORD version = in.Take<WORD>();
    const WORD size = in.Take<WORD>();
    RETURN_HR_IF(E_INVALIDARG, tag != kTag || version != kVersion || size < kFixedBytes ||
                                   (size - kFixedBytes) % sizeof(WCHAR) != 0);
    RETURN_IF_FAILED(GuardAllocation([&] {
        record->assign(header, header + sizeof header);
        record->resize(size);
        return S_OK;
    }));
    const ULONG rest = size - kHeaderBytes;
    RETURN_IF_FAILED(stream->Read(record->data() + kHeaderBytes, rest, &read));
    RETURN_HR_IF(STG_E_READFAULT, read != rest);
    return S_OK;
}

}  // namespace

HRESULT SavedSettings::Record(std::vector<BYTE>* record) {
    Settings settings;
    SectionLock lock(CapturePin()->SourceFilter->StateLock);
    RETURN_IF_FAILED(CapturePin()->CurrentSource(&settings.Source));
    RETURN_HR_IF(E_UNEXPECTED, settings.Source.EndpointId.size() > kMostIdChars);
    settings.Format = CapturePin()->Format;
    // The mask that the format's type carries when none was chosen, so that a record
    // reads the same once loaded.
    if (settings.Format.ChannelMask == 0) settings.Format.ChannelMask = DefaultChannelMask(settings.Format.Channels);
    settings.Suggested = CapturePin()->CurrentSuggestion(&settings.Suggestion);
    BOOL enabled = TRUE;
    CapturePin()->Mixer->get_Enable(&enabled);
    settings.Muted = enabled == FALSE;
    CapturePin()->Mixer->get_MixLevel(&settings.Level);
    RETURN_IF_FAILED(GuardAllocation([&] {
        WriteRecord(settings, record);
        return S_OK;
    }));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SavedSettings::IsDirty() {
    std::vector<BYTE> record;
    RETURN_IF_FAILED(Record(&record));
    SectionLock lock(CapturePin()->SourceFilter->StateLock);
    return record == lastRecord_ ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE SavedSettings::Load(IStream* stream) {
    RETURN_HR_IF_NULL(E_POINTER, stream);
    // The host's stream is read before any lock of the filter is taken.
    std::vector<BYTE> record;
    RETURN_IF_FAILED(ReadRecord(stream, &record));
    Settings settings;
    RETURN_IF_FAILED(ParseRecord(record, &settings));
    CMediaTypeRecord type;
    RETURN_IF_FAILED(BuildCaptureMediaType(settings.Format, type));

    SectionLock lock(CapturePin()->SourceFilter->StateLock);
    RETURN_HR_IF(VFW_E_NOT_STOPPED, CapturePin()->Streaming);
    RETURN_HR_IF(VFW_E_ALREADY_CONNECTED, CapturePin()->IsConnected());
    AM_MEDIA_TYPE* previous = nullptr;
    RETURN_IF_FAILED(CapturePin()->GetFormat(&previous));
    const CMediaTypeRecord previousType(*previous);
    DestroyMediaType(previous);
    ALLOCATOR_PROPERTIES previousSuggestion = {};
    const bool previouslySuggested = CapturePin()->CurrentSuggestion(&previousSuggestion);

    RETURN_HR_IF(E_INVALIDARG, FAILED(CapturePin()->SetFormat(&type)));
    if (settings.Suggested && FAILED(CapturePin()->SuggestAllocatorProperties(&settings.Suggestion))) {
        CapturePin()->SetFormat(const_cast<CMediaTypeRecord*>(&previousType));
        return E_INVALIDARG;
    }
    if (!settings.Suggested) CapturePin()->RestoreSuggestion(false, settings.Suggestion);
    const HRESULT chosen = CapturePin()->ChooseSource(settings.Source);
    if (FAILED(chosen)) {
        CapturePin()->SetFormat(const_cast<CMediaTypeRecord*>(&previousType));
        CapturePin()->RestoreSuggestion(previouslySuggested, previousSuggestion);
        return chosen;
    }
    CapturePin()->Mixer->put_MixLevel(settings.Level);
    CapturePin()->Mixer->put_Enable(settings.Muted ? FALSE : TRUE);
    // As the pin now records it, which may name what the record left to the pin.
    Record(&lastRecord_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SavedSettings::Save(IStream* stream, BOOL clearDirty) {
    RETURN_HR_IF_NULL(E_POINTER, stream);
    std::vector<BYTE> record;
    RETURN_IF_FAILED(Record(&record));
    ULONG written = 0;
    RETURN_IF_FAILED(stream->Write(record.data(), static_cast<ULONG>(record.size()), &written));
    RETURN_HR_IF(STG_E_MEDIUMFULL, written != record.size());
    if (clearDirty) {
        SectionLock lock(CapturePin()->SourceFilter->StateLock);
        lastRecord_ = std::move(record);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SavedSettings::GetSizeMax(ULARGE_INTEGER* size) {
    RETURN_HR_IF_NULL(E_POINTER, size);
    std::vector<BYTE> record;
    RETURN_IF_FAILED(Record(&record));
    size->QuadPart = record.size();
    return S_OK;
}
