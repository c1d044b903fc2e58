// The platform's memory allocator behind a gate: while the gate is armed, Decommit
// waits until the test opens it, so a test can act in the moment between a pin's
// Deactivate beginning and its allocator going out of use. It can also refuse buffers
// above a size, as an allocator short of memory does.
#pragma once

#include "DelegatingAllocator.h"
#include "Handles.h"

#include <atomic>

class GatedAllocator : public DelegatingAllocator {
public:
    GatedAllocator();

    std::atomic<bool> armed{false};
    // SetProperties refuses a larger buffer (0: any size); counts its calls.
    std::atomic<long> largestBuffer{0};
    std::atomic<int> setPropertiesCount{0};

    bool WaitForDecommit(DWORD timeoutMs);
    void Open();

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE Decommit() override;

private:
    UniqueHandle decommitting_;
    UniqueHandle opened_;
};
