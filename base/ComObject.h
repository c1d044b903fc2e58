// IUnknown's reference counting for small COM objects that are never aggregated: an
// interlocked count of the object's own, starting where the object's design says, and
// deletion through the virtual destructor, declared after the interfaces' methods,
// when the count reaches 0 (unless the object does otherwise with its last reference,
// as a pooled one that goes back to its pool does). Release returns the new count.
#pragma once

#include <unknwn.h>

// Counts for every one of the object's interfaces; the object answers QueryInterface.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&references_);
        if (count == 0) LastReferenceGone();
        return count;
    }

protected:
    explicit ComObject(LONG references) : references_(references) {}
    virtual ~ComObject() = default;
    // Release touches nothing of the object after calling this.
    virtual void LastReferenceGone() { delete this; }

private:
    volatile LONG references_;
};

// An object with one interface, which it hands out, with a reference added, for that
// interface's identifier and for IUnknown.
template <class Interface, const IID& InterfaceId>
class SingleInterfaceObject : public ComObject<Interface> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid != InterfaceId && iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }

protected:
    using ComObject<Interface>::ComObject;
};
