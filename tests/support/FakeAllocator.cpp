#include "FakeAllocator.h"

FakeAllocator::FakeAllocator(long bufferDelta, HRESULT result) : bufferDelta_(bufferDelta), result_(result) {}

STDMETHODIMP FakeAllocator::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMemAllocator) {
        *out = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FakeAllocator::AddRef() { return InterlockedIncrement(&refCount); }
// The test owns the object; the count only shows what the code under test did.
STDMETHODIMP_(ULONG) FakeAllocator::Release() { return InterlockedDecrement(&refCount); }

STDMETHODIMP FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    ++setPropertiesCalls;
    requested = *request;
    if (FAILED(result_)) return result_;
    granted_ = *request;
    granted_.cbBuffer += bufferDelta_;
    *actual = granted_;
    return S_OK;
}

STDMETHODIMP FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    *props = granted_;
    return S_OK;
}

STDMETHODIMP FakeAllocator::Commit() { return commitResult; }
STDMETHODIMP FakeAllocator::Decommit() { return decommitResult; }
STDMETHODIMP FakeAllocator::GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP FakeAllocator::ReleaseBuffer(IMediaSample*) { return E_NOTIMPL; }
