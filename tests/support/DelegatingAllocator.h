// The base of the allocator doubles: the platform's memory allocator behind every call,
// so that a double overrides only the calls it changes and calls through for the rest.
// The test owns a double, and its reference count only shows what the code under test
// did, unless the double ends its own life when the count reaches 0 (LastReleased).
#pragma once

#include "ComPtr.h"
#include "MediaGraphHost.h"

#include <atomic>

class DelegatingAllocator : public IMemAllocator {
public:
    DelegatingAllocator(const DelegatingAllocator&) = delete;
    DelegatingAllocator& operator=(const DelegatingAllocator&) = delete;

    // Whether the platform allocator was created; if not, every call fails with this.
    HRESULT Created() const { return created_; }
    ULONG References() const { return refCount_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

protected:
    // One reference, the test's, over a new platform allocator.
    DelegatingAllocator();
    virtual ~DelegatingAllocator() = default;

    // When the count reaches 0. The test owns the object unless a double deletes itself here.
    virtual void LastReleased() {}

private:
    ComPtr<IMemAllocator> inner_;
    HRESULT created_;
    std::atomic<ULONG> refCount_{1};
};
