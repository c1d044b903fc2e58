// The class factory that DllGetClassObject hands out: one per request, for one row of
// the factory table. It counts as a live object, so the module stays loaded while a
// client holds a factory, and it keeps the server lock count of LockServer.
#pragma once

#include "ComObject.h"
#include "FactoryTable.h"

// Net LockServer locks; the module may unload only while it is 0 or less.
extern volatile LONG ServerLockCount;

// Its reference count starts at 0: DllGetClassObject takes the first reference.
class CClassFactoryObject final : public SingleInterfaceObject<IClassFactory, IID_IClassFactory>,
                                  public CCountedObject {
public:
    explicit CClassFactoryObject(const FactoryEntry* row) : SingleInterfaceObject(0), Row(row) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    const FactoryEntry* const Row;
};
