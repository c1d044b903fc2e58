// An allocator double for negotiation tests: SetProperties records the request and
// grants what the test says (or fails), and Commit and Decommit fail when the test
// says so. It hands out no samples: the platform allocator behind it is never given
// properties.
#pragma once

#include "DelegatingAllocator.h"

class FakeAllocator : public DelegatingAllocator {
public:
    // A grant of cbBuffer + bufferDelta; a failing result is returned as it stands.
    explicit FakeAllocator(long bufferDelta = 0, HRESULT result = S_OK);

    ALLOCATOR_PROPERTIES requested = {};
    HRESULT commitResult = S_OK;
    HRESULT decommitResult = S_OK;
    int setPropertiesCalls = 0;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;

private:
    long bufferDelta_;
    HRESULT result_;
    ALLOCATOR_PROPERTIES granted_ = {};
};
