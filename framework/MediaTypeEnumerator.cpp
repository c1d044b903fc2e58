#include "MediaTypeEnumerator.h"

#include "MediaTypeRecord.h"
#include "PinCore.h"

#include <new>

CMediaTypeEnumerator::CMediaTypeEnumerator(CPinCore* pin, const CMediaTypeEnumerator* source)
    : SingleInterfaceObject(1), Pin(pin) {
    if (source == nullptr) {
        SeenVersion = Pin->MediaTypeVersion();
    } else {
        Position = source->Position;
        SeenVersion = source->SeenVersion;
    }
}

CMediaTypeEnumerator::~CMediaTypeEnumerator() = default;

HRESULT STDMETHODCALLTYPE CMediaTypeEnumerator::Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (types == nullptr) return E_POINTER;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    if (fetched != nullptr) {
        *fetched = 0;
    } else if (wanted > 1) {
        // Without fetched the caller could not learn of a partial result, so only a single type
        // may be asked for.
        return E_INVALIDARG;
    }

    ULONG count = 0;
    while (wanted > 0) {
        CMediaTypeRecord record;
        const HRESULT proposed = Pin->ProposeMediaType(Position, &record);
        ++Position;
        if (proposed != S_OK) break;
        auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        types[count] = type;
        if (type == nullptr) break;
        // The format block and the held unknown move to the caller's structure.
        *type = record;
        // Without this reset the record's destructor would free the block just handed over.
        ResetMediaType(&record);
        ++count;
        --wanted;
    }
    if (fetched != nullptr) *fetched = count;
    return wanted == 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaTypeEnumerator::Skip(ULONG count) {
    if (count == 0) return S_OK;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    Position = static_cast<LONG>(static_cast<ULONG>(Position) + count);
    CMediaTypeRecord probe;
    // Probes the last type skipped: from Position 1, Skip(2) moves to 3 and asks for index 2.
    // Position stays advanced on S_FALSE.
    return Pin->ProposeMediaType(Position - 1, &probe) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaTypeEnumerator::Reset() {
    Position = 0;
    SeenVersion = Pin->MediaTypeVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaTypeEnumerator::Clone(IEnumMediaTypes** clone) {
    if (clone == nullptr) return E_POINTER;
    *clone = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    *clone = new (std::nothrow) CMediaTypeEnumerator(Pin.get(), this);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool CMediaTypeEnumerator::OutOfSync() const { return Pin->MediaTypeVersion() != SeenVersion; }
