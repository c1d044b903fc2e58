#include "ParkingAllocator.h"

#include "Results.h"
#include "Timing.h"

#include <new>

namespace {

UniqueHandle NewEvent() { return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

}  // namespace

HRESULT ParkingAllocator::Create(ParkingAllocator** allocator) {
    RETURN_HR_IF_NULL(E_POINTER, allocator);
    *allocator = nullptr;
    ComPtr<IMemAllocator> inner;
    RETURN_IF_FAILED(
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, inner.put_void()));
    *allocator = new (std::nothrow) ParkingAllocator(std::move(inner));
    return *allocator != nullptr ? S_OK : E_OUTOFMEMORY;
}

ParkingAllocator::ParkingAllocator(ComPtr<IMemAllocator> inner)
    : inner_(std::move(inner)), parked_(NewEvent()), decommitting_(NewEvent()), served_(NewEvent()) {}

bool ParkingAllocator::WaitUntilParked(DWORD timeoutMs) {
    return WaitForSingleObject(parked_.get(), timeoutMs) == WAIT_OBJECT_0;
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    if (iid != IID_IUnknown && iid != IID_IMemAllocator) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ParkingAllocator::AddRef() { return ++refCount_; }

ULONG STDMETHODCALLTYPE ParkingAllocator::Release() {
    const ULONG count = --refCount_;
    if (count == 0) delete this;
    return count;
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    return inner_->SetProperties(request, actual);
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    return inner_->GetProperties(properties);
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::Commit() { return inner_->Commit(); }

HRESULT STDMETHODCALLTYPE ParkingAllocator::Decommit() {
    // The parked call takes its sample before the platform allocator stops giving any.
    // The waits here are hang guards only: the parked call goes on when a broken pin
    // never decommits.
    if (parking_.exchange(false)) {
        SetEvent(decommitting_.get());
        WaitForSingleObject(served_.get(), kHangGuardMs);
    }
    return inner_->Decommit();
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                      REFERENCE_TIME* end, DWORD flags) {
    if (!armed_.exchange(false)) return inner_->GetBuffer(sample, start, end, flags);
    parking_ = true;
    SetEvent(parked_.get());
    WaitForSingleObject(decommitting_.get(), kHangGuardMs);
    const HRESULT hr = inner_->GetBuffer(sample, start, end, flags);
    SetEvent(served_.get());
    return hr;
}

HRESULT STDMETHODCALLTYPE ParkingAllocator::ReleaseBuffer(IMediaSample* sample) { return inner_->ReleaseBuffer(sample); }
