// CAllocatedSample, a sample of CSampleAllocator: one buffer of the allocator's block
// and what a sample carries with it (times, flags, actual length, media type). It is
// not created or deleted by its users: while it is free its count is 0, its
// allocator's GetBuffer hands it out with one reference, and its last Release gives it
// back through ReleaseBuffer, which clears what it carried. Its users call it from any
// thread, one at a time, as the platform's samples are called.
#pragma once

#include "ComObject.h"
#include "MediaGraphHost.h"

class CAllocatedSample final : public ComObject<IMediaSample2> {
public:
    CAllocatedSample(IMemAllocator* allocator, BYTE* buffer, LONG size);
    ~CAllocatedSample() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override;
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override;
    // IMediaSample2: the first cbProperties bytes of the sample's AM_SAMPLE2_PROPERTIES.
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD cbProperties, BYTE* properties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD cbProperties, const BYTE* properties) override;

    // Forgets what the last user set; by the allocator, with the sample free.
    void Clear();

private:
    void LastReferenceGone() override;
    HRESULT SetFlag(DWORD flag, BOOL on);
    HRESULT TestFlag(DWORD flag) const;

    // Not a reference: the allocator holds one on itself for each sample out.
    IMemAllocator* const allocator_;
    // pbBuffer and cbBuffer stand; pMediaType is owned (task memory) or null.
    AM_SAMPLE2_PROPERTIES properties_ = {};
    bool mediaTimeSet_ = false;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaEnd_ = 0;
};
