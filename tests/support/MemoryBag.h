// The host's side of persistence: a property bag that holds whatever a test or the
// object under test puts in it. Owned by the test (its Release only counts).
#pragma once

#include <oaidl.h>

#include <map>
#include <string>

class MemoryBag final : public IPropertyBag {
public:
    MemoryBag() = default;
    ~MemoryBag();
    MemoryBag(const MemoryBag&) = delete;
    MemoryBag& operator=(const MemoryBag&) = delete;

    void Put(const WCHAR* name, const VARIANT& value);
    // Null when the bag has no such value.
    const VARIANT* Find(const WCHAR* name) const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* value) override;

private:
    std::map<std::wstring, VARIANT> values_;
};
