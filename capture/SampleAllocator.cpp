#include "SampleAllocator.h"

#include "AllocationGuard.h"
#include "PowerOfTwo.h"
#include "Results.h"

#include <algorithm>
#include <new>

namespace {

// The distance from one sample's pointer to the next: its prefix and buffer, rounded
// up to whole alignments so that every pointer is aligned.
ULONGLONG Stride(const ALLOCATOR_PROPERTIES& properties) {
    const ULONGLONG whole = static_cast<ULONGLONG>(properties.cbBuffer) + properties.cbPrefix;
    return (whole + properties.cbAlign - 1) / properties.cbAlign * properties.cbAlign;
}

}  // namespace

CSampleAllocator::CSampleAllocator() : SingleInterfaceObject(1) {}

CSampleAllocator::~CSampleAllocator() { FreeSamples(); }

HRESULT STDMETHODCALLTYPE CSampleAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                          ALLOCATOR_PROPERTIES* actual) {
    RETURN_HR_IF(E_POINTER, request == nullptr || actual == nullptr);
    SectionLock lock(lock_);
    RETURN_HR_IF(VFW_E_ALREADY_COMMITTED, committed_);
    RETURN_HR_IF(VFW_E_BUFFERS_OUTSTANDING, free_.size() != samples_.size());
    RETURN_HR_IF(VFW_E_BADALIGN, !IsPowerOfTwo(request->cbAlign));
    RETURN_HR_IF(E_INVALIDARG, request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0);
    // The platform's grants the buffer as asked; the rounding is in the stride only.
    const ULONGLONG stride = Stride(*request);
    RETURN_HR_IF(E_INVALIDARG, stride * request->cBuffers + request->cbAlign > MAXLONG);
    properties_ = *request;
    *actual = properties_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    RETURN_HR_IF_NULL(E_POINTER, properties);
    SectionLock lock(lock_);
    *properties = properties_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::Commit() {
    SectionLock lock(lock_);
    if (committed_) return S_OK;
    // Properties never set have no alignment, and the platform's says so.
    RETURN_HR_IF(VFW_E_BADALIGN, properties_.cbAlign == 0);
    RETURN_HR_IF(VFW_E_BUFFER_NOTSET, properties_.cBuffers == 0);
    RETURN_HR_IF(VFW_E_SIZENOTSET, properties_.cbBuffer == 0);
    // Samples still out since a Decommit keep their block, which is used again.
    if (samples_.empty()) RETURN_IF_FAILED(AllocateSamples());
    committed_ = true;
    return S_OK;
}

HRESULT CSampleAllocator::AllocateSamples() {
    const LONG align = properties_.cbAlign;
    // SetProperties saw that the block's size fits a LONG.
    const auto stride = static_cast<size_t>(Stride(properties_));
    const size_t size = stride * properties_.cBuffers + align - 1;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, block);
    const auto start = reinterpret_cast<UINT_PTR>(block.get()) + properties_.cbPrefix;
    BYTE* first = block.get() + ((start + align - 1) / align * align - start) + properties_.cbPrefix;
    const HRESULT made = GuardAllocation([&] {
        samples_.reserve(properties_.cBuffers);
        free_.reserve(properties_.cBuffers);
        for (LONG i = 0; i < properties_.cBuffers; ++i) {
            samples_.push_back(std::make_unique<CAllocatedSample>(this, first + i * stride, properties_.cbBuffer));
            free_.push_back(samples_.back().get());
        }
        block_ = std::move(block);
        return S_OK;
    });
    if (FAILED(made)) FreeSamples();
    return made;
}

void CSampleAllocator::FreeSamples() {
    free_.clear();
    samples_.clear();
    block_.reset();
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::Decommit() {
    SectionLock lock(lock_);
    if (!committed_) return S_OK;
    committed_ = false;
    ++decommits_;
    WakeAllConditionVariable(&returned_);
    if (free_.size() == samples_.size()) FreeSamples();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                      REFERENCE_TIME* end, DWORD flags) {
    RETURN_HR_IF_NULL(E_POINTER, sample);
    *sample = nullptr;
    CAllocatedSample* taken = nullptr;
    {
        SectionLock lock(lock_);
        RETURN_HR_IF(VFW_E_NOT_COMMITTED, !committed_);
        const ULONG decommits = decommits_;
        while (free_.empty()) {
            RETURN_HR_IF(VFW_E_TIMEOUT, flags & AM_GBF_NOWAIT);
            SleepConditionVariableCS(&returned_, lock_.get(), INFINITE);
            RETURN_HR_IF(VFW_E_NOT_COMMITTED, decommits_ != decommits);
        }
        taken = free_.back();
        free_.pop_back();
        // Given back in ReleaseBuffer.
        AddRef();
    }
    taken->AddRef();
    if (start != nullptr) taken->SetTime(start, end);
    *sample = taken;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::ReleaseBuffer(IMediaSample* sample) {
    RETURN_HR_IF_NULL(E_POINTER, sample);
    {
        SectionLock lock(lock_);
        const auto own = std::find_if(samples_.begin(), samples_.end(),
                                      [&](const auto& held) { return static_cast<IMediaSample*>(held.get()) == sample; });
        RETURN_HR_IF(E_INVALIDARG, own == samples_.end() ||
                                       std::find(free_.begin(), free_.end(), own->get()) != free_.end());
        (*own)->Clear();
        free_.push_back(own->get());
        if (!committed_ && free_.size() == samples_.size()) {
            FreeSamples();
        } else {
            WakeConditionVariable(&returned_);
        }
    }
    // Last: it may be the allocator's final reference, and the lock is its own.
    Release();
    return S_OK;
}
