// The platform's memory allocator with one fault put in on purpose: once armed, its
// next GetBuffer waits until Decommit begins and is then served all the same, so that
// the source pin that asked gets a sample after its own Deactivate has begun.
#pragma once

#include "DelegatingAllocator.h"
#include "Handles.h"

#include <atomic>

class ParkingAllocator final : public DelegatingAllocator {
public:
    // A new allocator with one reference, over a new platform allocator.
    static HRESULT Create(ParkingAllocator** allocator);

    void Arm() { armed_ = true; }
    // True once an armed GetBuffer waits for the Decommit.
    bool WaitUntilParked(DWORD timeoutMs);

    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                        DWORD flags) override;

private:
    ParkingAllocator();
    ~ParkingAllocator() override = default;

    // The graph shares the allocator: it goes with its last reference.
    void LastReleased() override { delete this; }

    std::atomic<bool> armed_{false};
    std::atomic<bool> parking_{false};
    UniqueHandle parked_;
    UniqueHandle decommitting_;
    UniqueHandle served_;
};
