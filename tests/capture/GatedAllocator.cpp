#include "GatedAllocator.h"

GatedAllocator::GatedAllocator()
    : decommitting_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), opened_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, inner_.put_void());
}

bool GatedAllocator::WaitForDecommit(DWORD timeoutMs) {
    return WaitForSingleObject(decommitting_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void GatedAllocator::Open() { SetEvent(opened_.get()); }

STDMETHODIMP GatedAllocator::QueryInterface(REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != IID_IMemAllocator) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) GatedAllocator::AddRef() { return ++refCount; }
STDMETHODIMP_(ULONG) GatedAllocator::Release() { return --refCount; }

STDMETHODIMP GatedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    ++setPropertiesCount;
    if (largestBuffer != 0 && request->cbBuffer > largestBuffer) return E_OUTOFMEMORY;
    return inner_->SetProperties(request, actual);
}

STDMETHODIMP GatedAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) { return inner_->GetProperties(props); }
STDMETHODIMP GatedAllocator::Commit() { return inner_->Commit(); }

STDMETHODIMP GatedAllocator::Decommit() {
    if (armed) {
        SetEvent(decommitting_.get());
        WaitForSingleObject(opened_.get(), INFINITE);
    }
    return inner_->Decommit();
}

STDMETHODIMP GatedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                       DWORD flags) {
    return inner_->GetBuffer(sample, start, end, flags);
}

STDMETHODIMP GatedAllocator::ReleaseBuffer(IMediaSample* sample) { return inner_->ReleaseBuffer(sample); }
