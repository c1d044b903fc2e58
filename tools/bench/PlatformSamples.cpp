/*
 * Reproduces the platform allocator's cost per buffer. CommitPlatformAllocator has to succeed
 * first, since samples can be taken only from a committed allocator; HandOverToSample then runs
 * once per buffer.
 */
#include "PlatformSamples.h"

#include "MediaGraphHost.h"
#include "Results.h"

#include <algorithm>
#include <cstring>

HRESULT CommitPlatformAllocator(long bufferBytes, ComPtr<IMemAllocator>* allocator) {
    RETURN_IF_FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      allocator->put_void()));
    ALLOCATOR_PROPERTIES wanted = {6, bufferBytes, 1, 0};
    ALLOCATOR_PROPERTIES granted = {};
    RETURN_IF_FAILED((*allocator)->SetProperties(&wanted, &granted));
    return (*allocator)->Commit();
}

bool HandOverToSample(IMemAllocator* allocator, const BYTE* data, long bytes) {
    ComPtr<IMediaSample> sample;
    // With no flags set this waits until a buffer is free. The sample goes back to the allocator
    // when the ComPtr leaves scope, on the early returns too.
    if (FAILED(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0))) return false;
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer))) return false;
    const long filled = std::min<long>(sample->GetSize(), bytes);
    if (data != nullptr) std::memcpy(buffer, data, static_cast<size_t>(filled));
    return SUCCEEDED(sample->SetActualDataLength(filled));
}
