// The platform's memory allocator behind a gate: while the gate is armed, Decommit
// waits until the test opens it, so a test can act in the moment between a pin's
// Deactivate beginning and its allocator going out of use.
#pragma once

#include "DelegatingAllocator.h"
#include "Handles.h"

#include <atomic>

class GatedAllocator : public DelegatingAllocator {
public:
    GatedAllocator();

    std::atomic<bool> armed{false};

    bool WaitForDecommit(DWORD timeoutMs);
    void Open();

    HRESULT STDMETHODCALLTYPE Decommit() override;

private:
    UniqueHandle decommitting_;
    UniqueHandle opened_;
};
