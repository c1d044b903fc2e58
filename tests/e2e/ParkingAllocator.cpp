#include "ParkingAllocator.h"

#include "ComPtr.h"
#include "Event.h"
#include "Results.h"
#include "Timing.h"

#include <new>

HRESULT ParkingAllocator::Create(ParkingAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    ComPtr<ParkingAllocator> created;
    created.attach(new (std::nothrow) ParkingAllocator());
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, created.get());
    RETURN_IF_FAILED(created->Created());
    *allocator = created.detach();
    return S_OK;
}

ParkingAllocator::ParkingAllocator()
    : parked_(NewEvent(EventReset::Manual)),
      decommitting_(NewEvent(EventReset::Manual)),
      served_(NewEvent(EventReset::Manual)) {}

bool ParkingAllocator::WaitUntilParked(DWORD timeoutMs) {
    return WaitForSingleObject(parked_.get(), timeoutMs) == WAIT_OBJECT_0;
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::Decommit() {
    // The parked call takes its sample before the platform allocator stops giving any.
    // The waits here are hang guards only: the parked call goes on when a broken pin
    // never decommits.
    if (parking_.exchange(false)) {
        SetEvent(decommitting_.get());
        WaitForSingleObject(served_.get(), kHangGuardMs);
    }
    return DelegatingAllocator::Decommit();
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                      REFERENCE_TIME* end, DWORD flags) {
    if (!armed_.exchange(false)) return DelegatingAllocator::GetBuffer(sample, start, end, flags);
    parking_ = true;
    SetEvent(parked_.get());
    WaitForSingleObject(decommitting_.get(), kHangGuardMs);
    const HRESULT hr = DelegatingAllocator::GetBuffer(sample, start, end, flags);
    SetEvent(served_.get());
    return hr;
}
