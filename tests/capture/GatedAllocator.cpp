#include "GatedAllocator.h"

GatedAllocator::GatedAllocator()
    : decommitting_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), opened_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool GatedAllocator::WaitForDecommit(DWORD timeoutMs) {
    return WaitForSingleObject(decommitting_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void GatedAllocator::Open() { SetEvent(opened_.get()); }

HRESULT STDMETHODCALLTYPE GatedAllocator::Decommit() {
    if (armed) {
        SetEvent(decommitting_.get());
        WaitForSingleObject(opened_.get(), INFINITE);
    }
    return DelegatingAllocator::Decommit();
}
