// CPinEnumerator, the IEnumPins that a filter's EnumPins hands out. It walks the pins
// through the filter's CountPins and PinAt and remembers every pin it handed out, so
// that after the pin set changes (a new PinSetVersion) it starts over without handing
// out a pin twice. No lock of its own: concurrent calls on one instance are not
// guarded against each other. It is not counted as a live module object: its
// reference on the filter keeps the module loaded.
#pragma once

#include "ComObject.h"
#include "ComPtr.h"
#include "MediaGraphHost.h"
#include "PointerList.h"

class CFilterCore;

class CPinEnumerator : public SingleInterfaceObject<IEnumPins, IID_IEnumPins> {
public:
    // source: the enumerator to clone, or null for a fresh walk from the first pin.
    CPinEnumerator(CFilterCore* filter, const CPinEnumerator* source);
    ~CPinEnumerator() override;

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override;

private:
    bool OutOfSync() const;
    // Gives back the pins this call already put into the array: the caller is told
    // it got none.
    void TakeBack(IPin** pins, ULONG fetched);

    LONG Position = 0;
    LONG PinCount = 0;
    // One reference held, through the filter's IBaseFilter.
    const ComPtr<CFilterCore> Filter;
    LONG SeenVersion = 0;
    // The CPinCore objects handed out since creation or the last Reset; no references.
    CPointerList Returned;
};
