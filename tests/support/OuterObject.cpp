/*
 * Answers IUnknown itself, which keeps one identity for the whole aggregate, and leaves other
 * interfaces to the inner object.
 */
#include "OuterObject.h"

OuterObject::~OuterObject() {
    if (inner_ != nullptr) inner_->Release();
}

STDMETHODIMP OuterObject::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    if (inner_ == nullptr) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // By the COM aggregation rules, the inner object's interfaces count their references on this
    // object.
    return inner_->QueryInterface(iid, out);
}

STDMETHODIMP_(ULONG) OuterObject::AddRef() { return InterlockedIncrement(&refCount); }
STDMETHODIMP_(ULONG) OuterObject::Release() { return InterlockedDecrement(&refCount); }
