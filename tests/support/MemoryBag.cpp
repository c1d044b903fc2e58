/*
 * Keeps a deep copy of each value under its name, and frees the copies on replacement and
 * destruction. Read and Write go through Find and Put.
 */
#include "MemoryBag.h"

MemoryBag::~MemoryBag() {
    for (auto& entry : values_) VariantClear(&entry.second);
}

void MemoryBag::Put(const WCHAR* name, const VARIANT& value) {
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, const_cast<VARIANT*>(&value));
    // Cleared only after the copy is made, so value may be this very entry. A new name starts as a
    // zeroed, empty VARIANT.
    VariantClear(&values_[name]);
    values_[name] = copy;
}

const VARIANT* MemoryBag::Find(const WCHAR* name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

HRESULT STDMETHODCALLTYPE MemoryBag::QueryInterface(REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != IID_IPropertyBag) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IPropertyBag*>(this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MemoryBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
    const VARIANT* found = Find(name);
    if (found == nullptr) return E_INVALIDARG;
    // VariantCopy clears the destination first, so the caller must pass an initialized VARIANT.
    return VariantCopy(value, const_cast<VARIANT*>(found));
}

HRESULT STDMETHODCALLTYPE MemoryBag::Write(LPCOLESTR name, VARIANT* value) {
    Put(name, *value);
    return S_OK;
}
