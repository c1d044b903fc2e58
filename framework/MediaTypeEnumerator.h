// CMediaTypeEnumerator, the IEnumMediaTypes that a pin's EnumMediaTypes hands out. It
// walks the pin's preferred types through ProposeMediaType and hands each out as a
// task-allocated AM_MEDIA_TYPE that the caller frees.
#pragma once

#include "CountedEnumerator.h"
#include "MediaGraphHost.h"

class CPinCore;

class CMediaTypeEnumerator : public CCountedEnumerator<IEnumMediaTypes> {
public:
    // source: the enumerator to clone, or null for a fresh walk from position 0.
    CMediaTypeEnumerator(CPinCore* pin, const CMediaTypeEnumerator* source);
    ~CMediaTypeEnumerator() override;

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

private:
    bool OutOfSync() const;

    LONG Position = 0;
    CPinCore* const Pin;
    LONG SeenVersion = 0;
};
