// COutputPinCore, the base of every pin that sends samples downstream: it binds the
// peer's IMemInputPin, negotiates the allocator (the peer's first, then the
// platform's), commits and decommits it with the filter's state, and forwards samples
// and notices to the peer.
//
// Connection-time operations run under FilterLock, taken by CPinCore's IPin methods;
// TakeEmptySample, SendSample and SendEndOfStream run on a worker thread without any
// lock of this class.
#pragma once

#include "PinCore.h"

class COutputPinCore : public CPinCore {
public:
    COutputPinCore(CFilterCore* filter, CRITICAL_SECTION* filterLock, const WCHAR* name);

    // Commit and decommit the agreed allocator.
    HRESULT Active() override;
    HRESULT Deactivate() override;
    // Also binds the peer's IMemInputPin.
    HRESULT VetConnection(IPin* peer) override;
    // Decommits and releases the allocator, then releases the peer's input. A failed
    // decommit keeps both, so the pin stays connected.
    HRESULT ReleaseConnection() override;
    HRESULT FinishConnection(IPin* peer) override;

    virtual HRESULT ChooseAllocator(IMemInputPin* peerInput, IMemAllocator** allocator);
    // What the peer asks of an allocator; an alignment of 1 where it asks none.
    static ALLOCATOR_PROPERTIES PeerRequirements(IMemInputPin* peerInput);
    // Must set the allocator's properties and fail when it cannot give what the pin needs.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT TakeEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags);
    virtual HRESULT SendSample(IMediaSample* sample);
    virtual HRESULT CreateDefaultAllocator(IMemAllocator** allocator);
    virtual HRESULT SendEndOfStream();
    virtual HRESULT SendBeginFlush();
    virtual HRESULT SendEndFlush();
    virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // An output pin receives no stream notices.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    ComPtr<IMemAllocator> Allocator;
    ComPtr<IMemInputPin> PeerInput;

private:
    HRESULT RefuseStreamNotice();
    HRESULT TryPeerAllocator(IMemInputPin* peerInput, ALLOCATOR_PROPERTIES* request, ComPtr<IMemAllocator>* allocator);
};
