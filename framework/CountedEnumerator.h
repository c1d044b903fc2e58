// The IUnknown part that both enumerators share: a reference count of their own and
// deletion through the virtual destructor, declared after the interface's methods.
// Enumerators are not counted as live module objects: the reference each holds on
// its filter keeps the module loaded.
#pragma once

#include <unknwn.h>

template <class Interface>
class CCountedEnumerator : public Interface {
public:
    CCountedEnumerator() = default;
    virtual ~CCountedEnumerator() = default;
    CCountedEnumerator(const CCountedEnumerator&) = delete;
    CCountedEnumerator& operator=(const CCountedEnumerator&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == __uuidof(Interface) || iid == IID_IUnknown) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&RefCount); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&RefCount);
        if (count == 0) delete this;
        return count;
    }

protected:
    volatile LONG RefCount = 1;
};
