// The base of every COM object of the module: the module-wide count of live objects,
// the reference count, and the aggregation machinery (a non-delegating unknown and the
// controlling unknown, Owner, to which every exposed interface forwards).
#pragma once

#include <unknwn.h>

// Live counted objects; the module may unload only while it is 0.
extern volatile LONG ActiveObjectCount;

// The layout of IUnknown with non-delegating meaning: a pointer to it can stand
// wherever an IUnknown pointer is expected.
struct IInnerUnknown {
    virtual HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE InnerAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE InnerRelease() = 0;
};
static_assert(sizeof(IInnerUnknown) == sizeof(IUnknown), "IInnerUnknown must stand where an IUnknown is expected");

class CCountedObject {
public:
    CCountedObject() { InterlockedIncrement(&ActiveObjectCount); }
    ~CCountedObject() { InterlockedDecrement(&ActiveObjectCount); }
    CCountedObject(const CCountedObject&) = delete;
    CCountedObject& operator=(const CCountedObject&) = delete;
};

class CRefObject : public IInnerUnknown, public CCountedObject {
public:
    // outer: the aggregating object's unknown, or null for a stand-alone object.
    explicit CRefObject(IUnknown* outer);
    virtual ~CRefObject() = default;

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE InnerAddRef() override;
    ULONG STDMETHODCALLTYPE InnerRelease() override;

    IUnknown* InnerUnknown() { return reinterpret_cast<IUnknown*>(static_cast<IInnerUnknown*>(this)); }

protected:
    IUnknown* const Owner;
    volatile LONG RefCount = 0;
};

// The one way a query hands out an interface: stores it and adds a reference
// through the interface's own table.
HRESULT HandOutInterface(IUnknown* itf, void** out);

// The IUnknown entries of an exposed interface: they only pass the call to Owner.
#define FORWARD_IUNKNOWN_TO_OWNER()                                                   \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {      \
        return Owner->QueryInterface(iid, out);                                       \
    }                                                                                 \
    ULONG STDMETHODCALLTYPE AddRef() override { return Owner->AddRef(); }            \
    ULONG STDMETHODCALLTYPE Release() override { return Owner->Release(); }
