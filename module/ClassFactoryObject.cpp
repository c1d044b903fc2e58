#include "ClassFactoryObject.h"

volatile LONG ServerLockCount = 0;

HRESULT STDMETHODCALLTYPE CClassFactoryObject::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    // An aggregating caller may only ask for the inner object's unknown.
    if (outer != nullptr && iid != IID_IUnknown) return E_NOINTERFACE;

    HRESULT status = S_OK;
    CRefObject* object = Row->CreateFunction(outer, &status);
    if (object == nullptr) return FAILED(status) ? status : E_OUTOFMEMORY;
    if (FAILED(status)) {
        // Nothing holds a reference yet, so no release is involved.
        delete object;
        return status;
    }
    // The inner unknown reaches the object's own answer also when it is aggregated;
    // a failed query lets the release destroy the object.
    object->InnerAddRef();
    const HRESULT query = object->InnerQueryInterface(iid, out);
    object->InnerRelease();
    return query;
}

HRESULT STDMETHODCALLTYPE CClassFactoryObject::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&ServerLockCount);
    } else {
        InterlockedDecrement(&ServerLockCount);
    }
    return S_OK;
}
