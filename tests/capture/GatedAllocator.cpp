/*
 * Holds Decommit between two manual-reset events, one telling the test that it has begun and one
 * the test sets to let it go on, then delegates to the platform's allocator.
 */
#include "GatedAllocator.h"

#include "Event.h"

GatedAllocator::GatedAllocator()
    : decommitting_(NewEvent(EventReset::Manual)), opened_(NewEvent(EventReset::Manual)) {}

bool GatedAllocator::WaitForDecommit(DWORD timeoutMs) {
    return WaitForSingleObject(decommitting_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void GatedAllocator::Open() { SetEvent(opened_.get()); }

HRESULT STDMETHODCALLTYPE GatedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    ++setPropertiesCount;
    if (largestBuffer != 0 && request->cbBuffer > largestBuffer) return E_OUTOFMEMORY;
    return DelegatingAllocator::SetProperties(request, actual);
}

HRESULT STDMETHODCALLTYPE GatedAllocator::Decommit() {
    if (armed) {
        SetEvent(decommitting_.get());
        // Without a time limit: a test that arms the gate must call Open.
        WaitForSingleObject(opened_.get(), INFINITE);
    }
    return DelegatingAllocator::Decommit();
}
