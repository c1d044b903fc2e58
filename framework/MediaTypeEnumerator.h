// CMediaTypeEnumerator, the IEnumMediaTypes that a pin's EnumMediaTypes hands out. It
// walks the pin's preferred types through ProposeMediaType and hands each out as a
// task-allocated AM_MEDIA_TYPE that the caller frees.
//
// It has its own reference count and does not count as a live module object: the
// reference it holds on the pin (that is, on the filter) keeps the module loaded.
#pragma once

#include "MediaGraphHost.h"

class CPinCore;

class CMediaTypeEnumerator : public IEnumMediaTypes {
public:
    // source: the enumerator to clone, or null for a fresh walk from position 0.
    CMediaTypeEnumerator(CPinCore* pin, const CMediaTypeEnumerator* source);
    virtual ~CMediaTypeEnumerator();
    CMediaTypeEnumerator(const CMediaTypeEnumerator&) = delete;
    CMediaTypeEnumerator& operator=(const CMediaTypeEnumerator&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

private:
    bool OutOfSync() const;

    LONG Position = 0;
    CPinCore* const Pin;
    LONG SeenVersion = 0;
    volatile LONG RefCount = 1;
};
