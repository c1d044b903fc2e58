// CMediaTypeRecord, the single owner of a media type, and the free functions that
// create, copy, clear and destroy plain AM_MEDIA_TYPE structures. Every block they
// allocate comes from the COM task allocator, so peers and hosts can free it.
#pragma once

#include "MediaGraphHost.h"

// Puts a type that owns nothing into the empty default state.
void ResetMediaType(AM_MEDIA_TYPE* type);
// Frees the format block (when cbFormat is not 0) and releases pUnk.
void ClearMediaType(AM_MEDIA_TYPE* type);
// Overwrites the destination; a failed block copy leaves it without a block.
void DeepCopyMediaType(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source);
AM_MEDIA_TYPE* CloneMediaType(const AM_MEDIA_TYPE* source);
void DestroyMediaType(AM_MEDIA_TYPE* type);
// Fills the type as an audio type for the wave format; with ownFormat the type
// gets its own copy of the block, otherwise its block is left as it is.
HRESULT MakeAudioMediaType(const WAVEFORMATEX* format, AM_MEDIA_TYPE* type, BOOL ownFormat);
// The record's HasWildcards and MatchesPattern for types that a peer hands over.
bool MediaTypeHasWildcards(const AM_MEDIA_TYPE& type);
bool MediaTypeMatchesPattern(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& pattern);

class CMediaTypeRecord : public AM_MEDIA_TYPE {
public:
    CMediaTypeRecord();
    CMediaTypeRecord(const CMediaTypeRecord& source);
    explicit CMediaTypeRecord(const AM_MEDIA_TYPE& source);
    ~CMediaTypeRecord();

    CMediaTypeRecord& operator=(const CMediaTypeRecord& source);
    CMediaTypeRecord& operator=(const AM_MEDIA_TYPE& source);

    bool operator==(const AM_MEDIA_TYPE& other) const;
    bool operator!=(const AM_MEDIA_TYPE& other) const { return !(*this == other); }

    // A block of at least the length, or null; the contents are not carried over.
    BYTE* ReserveFormat(ULONG length);
    bool HasWildcards() const;
    bool MatchesPattern(const AM_MEDIA_TYPE& pattern) const;
};
