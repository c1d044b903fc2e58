/*
 * Answers sizing and commit from scripted values; GetProperties reports the last successful grant,
 * or zeros before one.
 */
#include "FakeAllocator.h"

FakeAllocator::FakeAllocator(long bufferDelta, HRESULT result) : bufferDelta_(bufferDelta), result_(result) {}

HRESULT STDMETHODCALLTYPE FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    ++setPropertiesCalls;
    requested = *request;
    // A failing call is still counted and recorded, but leaves granted_ and *actual untouched.
    if (FAILED(result_)) return result_;
    granted_ = *request;
    // With a delta of -4, a request for 4096 bytes is granted 4092.
    granted_.cbBuffer += bufferDelta_;
    *actual = granted_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    *properties = granted_;
    return S_OK;
}

// The platform allocator behind was never sized, so it would refuse the commit itself.
HRESULT STDMETHODCALLTYPE FakeAllocator::Commit() { return commitResult; }

HRESULT STDMETHODCALLTYPE FakeAllocator::Decommit() {
    if (FAILED(decommitResult)) return decommitResult;
    return DelegatingAllocator::Decommit();
}
