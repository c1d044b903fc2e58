/*
 * Implements the counting and identity queries that all exposed interfaces reach through Owner.
 */
#include "ObjectCore.h"

volatile LONG ActiveObjectCount = 0;

// Stand-alone objects own themselves, so forwarded calls end in the Inner methods below.
CRefObject::CRefObject(IUnknown* outer) : Owner(outer != nullptr ? outer : InnerUnknown()) {}

HRESULT STDMETHODCALLTYPE CRefObject::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
        // Hands out the non-delegating unknown, whose AddRef slot is InnerAddRef, so an
        // aggregating object counts on this object directly.
        HandOutInterface(InnerUnknown(), out);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CRefObject::InnerAddRef() {
    const LONG count = InterlockedIncrement(&RefCount);
    return count > 1 ? count : 1;
}

ULONG STDMETHODCALLTYPE CRefObject::InnerRelease() {
    const LONG count = InterlockedDecrement(&RefCount);
    if (count == 0) {
        // Reads 1 while the destructor runs, so an AddRef/Release pair during
        // destruction cannot start a second one.
        RefCount = 1;
        delete this;
        return 0;
    }
    return count > 1 ? count : 1;
}

HRESULT HandOutInterface(IUnknown* itf, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = itf;
    itf->AddRef();
    return S_OK;
}
