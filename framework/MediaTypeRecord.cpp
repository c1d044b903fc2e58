/*
 * Manages the two things an AM_MEDIA_TYPE can own: the format block, counted as owned while
 * cbFormat is not 0, and the reference in pUnk. The free functions do the work on plain
 * structures, and CMediaTypeRecord calls them from its constructors, assignments and destructor so
 * that ownership follows the object's lifetime. Comparison comes in two kinds: exact equality, and
 * matching against a pattern whose GUID_NULL fields accept anything.
 */
#include "MediaTypeRecord.h"

#include <cstddef>
#include <cstring>

namespace {

bool FormatBlocksEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.cbFormat != b.cbFormat) return false;
    // Decided before memcmp, since the pointers may be null when there is no block.
    if (a.cbFormat == 0) return true;
    return std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

bool MatchesOrWildcard(const GUID& pattern, const GUID& value) {
    return pattern == GUID_NULL || pattern == value;
}

// The GUID of a wave format tag: the tag in the first field on the common base.
GUID SubtypeFromWaveTag(WORD tag) {
    GUID subtype = MEDIASUBTYPE_PCM;
    // Tag 3 gives the PCM GUID with Data1 = 3; tag 1 gives MEDIASUBTYPE_PCM itself.
    subtype.Data1 = tag;
    return subtype;
}

}  // namespace

void ResetMediaType(AM_MEDIA_TYPE* type) {
    // Frees nothing, so whatever the type owned must already have been moved or cleared. The
    // zeroed GUIDs equal GUID_NULL, so a fresh type counts as having wildcards.
    std::memset(type, 0, sizeof *type);
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = 1;
}

void ClearMediaType(AM_MEDIA_TYPE* type) {
    // cbFormat decides ownership, not the pointer. Both are zeroed after the free, so a second
    // call does nothing.
    if (type->cbFormat != 0) {
        CoTaskMemFree(type->pbFormat);
        type->cbFormat = 0;
        type->pbFormat = nullptr;
    }
    if (type->pUnk != nullptr) {
        type->pUnk->Release();
        type->pUnk = nullptr;
    }
}

void DeepCopyMediaType(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source) {
    *destination = *source;
    // A host's type may claim a length for a null block: it carries no block.
    if (source->pbFormat == nullptr) destination->cbFormat = 0;
    if (destination->cbFormat != 0) {
        // Until this assignment the pointer copied above still refers to the source's block.
        destination->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (destination->pbFormat == nullptr) {
            destination->cbFormat = 0;
        } else {
            std::memcpy(destination->pbFormat, source->pbFormat, source->cbFormat);
        }
    }
    // The unknown is shared, not cloned; each copy holds its own reference, which ClearMediaType
    // releases.
    if (destination->pUnk != nullptr) destination->pUnk->AddRef();
}

AM_MEDIA_TYPE* CloneMediaType(const AM_MEDIA_TYPE* source) {
    auto* clone = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (clone != nullptr) DeepCopyMediaType(clone, source);
    return clone;
}

void DestroyMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return;
    ClearMediaType(type);
    CoTaskMemFree(type);
}

// The type must own nothing on entry, because pUnk and, with ownFormat, pbFormat are overwritten
// without being released.
HRESULT MakeAudioMediaType(const WAVEFORMATEX* format, AM_MEDIA_TYPE* type, BOOL ownFormat) {
    type->majortype = MEDIATYPE_Audio;
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        // The tag promises the longer structure, so the caller's block must really extend to
        // SubFormat.
        type->subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
    } else {
        type->subtype = SubtypeFromWaveTag(format->wFormatTag);
    }
    type->formattype = FORMAT_WaveFormatEx;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    // One sample is one frame across all channels: 16-bit stereo gives 4 bytes.
    type->lSampleSize = format->nBlockAlign;
    type->pUnk = nullptr;
    if (!ownFormat) return S_OK;

    const bool pcm = format->wFormatTag == WAVE_FORMAT_PCM;
    // An extensible format with cbSize 22 needs 18 + 22 = 40 bytes. cbSize is not read for PCM, so
    // a PCM caller may pass a header that ends before that field.
    type->cbFormat = pcm ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + format->cbSize;
    type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(type->cbFormat));
    if (type->pbFormat == nullptr) {
        type->cbFormat = 0;
        return E_OUTOFMEMORY;
    }
    if (pcm) {
        // Plain PCM carries no extra bytes, whatever the caller's cbSize says.
        std::memcpy(type->pbFormat, format, offsetof(WAVEFORMATEX, cbSize));
        reinterpret_cast<WAVEFORMATEX*>(type->pbFormat)->cbSize = 0;
    } else {
        std::memcpy(type->pbFormat, format, type->cbFormat);
    }
    return S_OK;
}

CMediaTypeRecord::CMediaTypeRecord() { ResetMediaType(this); }

// Needed beside the AM_MEDIA_TYPE overload: an implicit copy constructor would share the block and
// both destructors would free it.
CMediaTypeRecord::CMediaTypeRecord(const CMediaTypeRecord& source) : AM_MEDIA_TYPE() {
    DeepCopyMediaType(this, &source);
}

CMediaTypeRecord::CMediaTypeRecord(const AM_MEDIA_TYPE& source) : AM_MEDIA_TYPE() {
    DeepCopyMediaType(this, &source);
}

CMediaTypeRecord::~CMediaTypeRecord() { ClearMediaType(this); }

CMediaTypeRecord& CMediaTypeRecord::operator=(const CMediaTypeRecord& source) {
    return *this = static_cast<const AM_MEDIA_TYPE&>(source);
}

CMediaTypeRecord& CMediaTypeRecord::operator=(const AM_MEDIA_TYPE& source) {
    // Clearing first would destroy the source on self-assignment.
    if (&source != this) {
        ClearMediaType(this);
        DeepCopyMediaType(this, &source);
    }
    return *this;
}

bool CMediaTypeRecord::operator==(const AM_MEDIA_TYPE& other) const {
    // Sample size, the flags and pUnk take no part in equality.
    return majortype == other.majortype && subtype == other.subtype &&
           formattype == other.formattype && FormatBlocksEqual(*this, other);
}

BYTE* CMediaTypeRecord::ReserveFormat(ULONG length) {
    if (length == cbFormat) return pbFormat;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    // If allocation fails, the old block still serves when it is long enough: with 40 bytes held,
    // a request for 18 gets that block and cbFormat stays 40.
    if (block == nullptr) return length <= cbFormat ? pbFormat : nullptr;
    if (cbFormat != 0) CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

bool MediaTypeHasWildcards(const AM_MEDIA_TYPE& type) {
    // A null subtype alone does not count as a wildcard here, although MediaTypeMatchesPattern
    // accepts it as one.
    return type.majortype == GUID_NULL || type.formattype == GUID_NULL;
}

bool MediaTypeMatchesPattern(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& pattern) {
    if (!MatchesOrWildcard(pattern.majortype, candidate.majortype)) return false;
    if (!MatchesOrWildcard(pattern.subtype, candidate.subtype)) return false;
    // An open format type also leaves the format block unchecked. Wildcards work on the pattern's
    // side only: a GUID_NULL in the candidate does not match a specific GUID.
    if (pattern.formattype == GUID_NULL) return true;
    if (pattern.formattype != candidate.formattype) return false;
    return FormatBlocksEqual(candidate, pattern);
}

bool CMediaTypeRecord::HasWildcards() const { return MediaTypeHasWildcards(*this); }

bool CMediaTypeRecord::MatchesPattern(const AM_MEDIA_TYPE& pattern) const {
    return MediaTypeMatchesPattern(*this, pattern);
}
