// CMediaTypeEnumerator, the IEnumMediaTypes that a pin's EnumMediaTypes hands out. It
// walks the pin's preferred types through ProposeMediaType and hands each out as a
// task-allocated AM_MEDIA_TYPE that the caller frees. It is not counted as a live
// module object: its reference on the pin, that is on the filter, keeps the module
// loaded.
#pragma once

#include "ComObject.h"
#include "ComPtr.h"
#include "MediaGraphHost.h"

class CPinCore;

class CMediaTypeEnumerator : public SingleInterfaceObject<IEnumMediaTypes, IID_IEnumMediaTypes> {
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
    // One reference held, through the pin's IPin.
    const ComPtr<CPinCore> Pin;
    LONG SeenVersion = 0;
};
