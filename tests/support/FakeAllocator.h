// An allocator double for negotiation tests: SetProperties records the request and
// grants what the test says (or fails). It hands out no samples.
#pragma once

#include "MediaGraphHost.h"

class FakeAllocator : public IMemAllocator {
public:
    // A grant of cbBuffer + bufferDelta; a failing result is returned as it stands.
    explicit FakeAllocator(long bufferDelta = 0, HRESULT result = S_OK);

    ALLOCATOR_PROPERTIES requested = {};
    HRESULT commitResult = S_OK;
    HRESULT decommitResult = S_OK;
    int setPropertiesCalls = 0;
    long refCount = 1;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

private:
    long bufferDelta_;
    HRESULT result_;
    ALLOCATOR_PROPERTIES granted_ = {};
};
