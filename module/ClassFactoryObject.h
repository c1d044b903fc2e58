// The class factory that DllGetClassObject hands out: one per request, for one row of
// the factory table. It counts as a live object, so the module stays loaded while a
// client holds a factory, and it keeps the server lock count of LockServer.
#pragma once

#include "FactoryTable.h"

// Net LockServer locks; the module may unload only while it is 0 or less.
extern volatile LONG ServerLockCount;

class CClassFactoryObject final : public IClassFactory, public CCountedObject {
public:
    explicit CClassFactoryObject(const FactoryEntry* row) : Row(row) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    const FactoryEntry* const Row;
    volatile LONG RefCount = 0;
};
