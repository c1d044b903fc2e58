/*
 * Passes the allocator calls on to a platform allocator held in inner_, which the constructor
 * creates. The creation result stays in created_, and each forwarding method checks it first, so a
 * failed creation never leads to a call through inner_. Identity and lifetime stay with the
 * double: QueryInterface and the count don't involve inner_.
 */
#include "DelegatingAllocator.h"

#include "Results.h"

// inner_ must stay declared before created_: members are initialized in that order, and this call
// writes into inner_.
DelegatingAllocator::DelegatingAllocator()
    : created_(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                inner_.put_void())) {}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    // Only the double itself is handed out, so a caller can't get past its overrides to inner_.
    if (iid != IID_IUnknown && iid != IID_IMemAllocator) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE DelegatingAllocator::AddRef() { return ++refCount_; }

ULONG STDMETHODCALLTYPE DelegatingAllocator::Release() {
    // Kept in a local because LastReleased may delete this object, and refCount_ with it.
    const ULONG count = --refCount_;
    if (count == 0) LastReleased();
    return count;
}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                             ALLOCATOR_PROPERTIES* actual) {
    RETURN_IF_FAILED(created_);
    return inner_->SetProperties(request, actual);
}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    RETURN_IF_FAILED(created_);
    return inner_->GetProperties(properties);
}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::Commit() {
    RETURN_IF_FAILED(created_);
    return inner_->Commit();
}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::Decommit() {
    RETURN_IF_FAILED(created_);
    return inner_->Decommit();
}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                         REFERENCE_TIME* end, DWORD flags) {
    RETURN_IF_FAILED(created_);
    return inner_->GetBuffer(sample, start, end, flags);
}

HRESULT STDMETHODCALLTYPE DelegatingAllocator::ReleaseBuffer(IMediaSample* sample) {
    RETURN_IF_FAILED(created_);
    return inner_->ReleaseBuffer(sample);
}
