// CSampleAllocator, the capture-device pin's own IMemAllocator. It keeps the platform
// allocator's contract as a host sees it, but its per-sample path (GetBuffer, a
// sample's last Release) takes only a critical section and, while every sample is
// out, waits on a condition variable: under a runtime where each kernel-object call is
// a round trip to a server, that is what a sample costs.
//
// Commit allocates one block for every buffer (each with its prefix before it and its
// pointer aligned); Decommit wakes the GetBuffer calls that wait, which then answer
// VFW_E_NOT_COMMITTED, and the block goes once the last sample is back. Each sample
// out holds a reference on the allocator, so the allocator outlives the samples that
// its users still hold.
#pragma once

#include "AllocatedSample.h"
#include "ComObject.h"
#include "Handles.h"
#include "ObjectCore.h"

#include <memory>
#include <vector>

class CSampleAllocator final : public SingleInterfaceObject<IMemAllocator, IID_IMemAllocator>, public CCountedObject {
public:
    // With one reference for the caller.
    CSampleAllocator();
    ~CSampleAllocator() override;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

private:
    // Under lock_, with every sample back.
    HRESULT AllocateSamples();
    void FreeSamples();

    CriticalSection lock_;
    CONDITION_VARIABLE returned_ = CONDITION_VARIABLE_INIT;
    // The rest under lock_.
    ALLOCATOR_PROPERTIES properties_ = {};
    bool committed_ = false;
    // Counts the decommits: a GetBuffer woken after one fails, even if a Commit
    // came before it woke.
    ULONG decommits_ = 0;
    std::unique_ptr<BYTE[]> block_;
    std::vector<std::unique_ptr<CAllocatedSample>> samples_;
    std::vector<CAllocatedSample*> free_;
};
