// A controlling object for aggregation tests: it owns an inner object's non-delegating
// unknown and passes every query but IUnknown on to it. The test owns the outer
// object; its count only shows what the code under test did.
#pragma once

#include <unknwn.h>

class OuterObject : public IUnknown {
public:
    OuterObject() = default;
    OuterObject(const OuterObject&) = delete;
    OuterObject& operator=(const OuterObject&) = delete;
    // Releases the inner object, as an outer object does when it goes.
    ~OuterObject();

    // Takes over the inner unknown's reference.
    void Aggregate(IUnknown* inner) { inner_ = inner; }
    IUnknown* Inner() const { return inner_; }

    long refCount = 1;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

private:
    IUnknown* inner_ = nullptr;
};
