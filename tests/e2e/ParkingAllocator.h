// The platform's memory allocator with one fault put in on purpose: once armed, its
// next GetBuffer waits until Decommit begins and is then served all the same, so that
// the source pin that asked gets a sample after its own Deactivate has begun.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "MediaGraphHost.h"

#include <atomic>

class ParkingAllocator final : public IMemAllocator {
public:
    // A new allocator with one reference, over a new platform allocator.
    static HRESULT Create(ParkingAllocator** allocator);

    void Arm() { armed_ = true; }
    // True once an armed GetBuffer waits for the Decommit.
    bool WaitUntilParked(DWORD timeoutMs);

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

private:
    explicit ParkingAllocator(ComPtr<IMemAllocator> inner);
    ~ParkingAllocator() = default;

    std::atomic<ULONG> refCount_{1};
    ComPtr<IMemAllocator> inner_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> parking_{false};
    UniqueHandle parked_;
    UniqueHandle decommitting_;
    UniqueHandle served_;
};
