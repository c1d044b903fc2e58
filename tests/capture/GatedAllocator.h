// The platform's memory allocator behind a gate: while the gate is armed, Decommit
// waits until the test opens it, so a test can act in the moment between a pin's
// Deactivate beginning and its allocator going out of use. It can also refuse buffers
// above a size, as an allocator short of memory does.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "MediaGraphHost.h"

#include <atomic>

class GatedAllocator : public IMemAllocator {
public:
    GatedAllocator();

    std::atomic<bool> armed{false};
    // SetProperties refuses a larger buffer (0: any size); counts its calls.
    std::atomic<long> largestBuffer{0};
    std::atomic<int> setPropertiesCount{0};
    std::atomic<long> refCount{1};

    bool WaitForDecommit(DWORD timeoutMs);
    void Open();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

private:
    ComPtr<IMemAllocator> inner_;
    UniqueHandle decommitting_;
    UniqueHandle opened_;
};
