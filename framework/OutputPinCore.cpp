#include "OutputPinCore.h"

#include "Results.h"

COutputPinCore::COutputPinCore(CFilterCore* filter, CRITICAL_SECTION* filterLock, const WCHAR* name)
    : CPinCore(filter, filterLock, name, PINDIR_OUTPUT) {}

HRESULT COutputPinCore::Active() {
    // CFilterCore::Pause passes this failure on and the filter stays stopped.
    RETURN_HR_IF(VFW_E_NO_ALLOCATOR, !Allocator);
    return Allocator->Commit();
}

HRESULT COutputPinCore::Deactivate() {
    RETURN_HR_IF(VFW_E_NO_ALLOCATOR, !Allocator);
    // Decommitting also wakes a thread blocked in GetBuffer, which then fails instead of waiting
    // on.
    return Allocator->Decommit();
}

HRESULT COutputPinCore::VetConnection(IPin* peer) {
    RETURN_IF_FAILED(CPinCore::VetConnection(peer));
    return peer->QueryInterface(IID_IMemInputPin, PeerInput.put_void());
}

HRESULT COutputPinCore::FinishConnection(IPin*) {
    IMemAllocator* chosen = nullptr;
    const HRESULT hr = ChooseAllocator(PeerInput.get(), &chosen);
    // Takes over the reference that ChooseAllocator detached; on failure chosen is still null.
    Allocator.attach(chosen);
    return hr;
}

HRESULT COutputPinCore::ReleaseConnection() {
    if (Allocator) {
        // A failed decommit returns with both the allocator and the peer interface still held.
        RETURN_IF_FAILED(Allocator->Decommit());
        Allocator.reset();
    }
    PeerInput.reset();
    return S_OK;
}

HRESULT COutputPinCore::TryPeerAllocator(IMemInputPin* peerInput, ALLOCATOR_PROPERTIES* request,
                                         ComPtr<IMemAllocator>* allocator) {
    RETURN_IF_FAILED(peerInput->GetAllocator(allocator->put()));
    // Sizes are settled before the peer is notified, so it is told only of an allocator that has
    // been accepted here.
    RETURN_IF_FAILED(DecideBufferSize(allocator->get(), request));
    return peerInput->NotifyAllocator(allocator->get(), FALSE);
}

ALLOCATOR_PROPERTIES COutputPinCore::PeerRequirements(IMemInputPin* peerInput) {
    ALLOCATOR_PROPERTIES request = {};
    peerInput->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;
    return request;
}

HRESULT COutputPinCore::ChooseAllocator(IMemInputPin* peerInput, IMemAllocator** out) {
    *out = nullptr;
    ALLOCATOR_PROPERTIES request = PeerRequirements(peerInput);

    ComPtr<IMemAllocator> allocator;
    if (SUCCEEDED(TryPeerAllocator(peerInput, &request, &allocator))) {
        *out = allocator.detach();
        return S_OK;
    }
    allocator.reset();

    // The request goes on as the first attempt may have left it.
    RETURN_IF_FAILED(CreateDefaultAllocator(allocator.put()));
    RETURN_IF_FAILED(DecideBufferSize(allocator.get(), &request));
    RETURN_IF_FAILED(peerInput->NotifyAllocator(allocator.get(), FALSE));
    *out = allocator.detach();
    return S_OK;
}

HRESULT COutputPinCore::TakeEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                        DWORD flags) {
    RETURN_HR_IF(E_NOINTERFACE, !Allocator);
    return Allocator->GetBuffer(sample, start, end, flags);
}

HRESULT COutputPinCore::SendSample(IMediaSample* sample) {
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !PeerInput);
    return PeerInput->Receive(sample);
}

HRESULT COutputPinCore::CreateDefaultAllocator(IMemAllocator** allocator) {
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

HRESULT COutputPinCore::SendEndOfStream() {
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !Peer);
    return Peer->EndOfStream();
}

HRESULT COutputPinCore::SendBeginFlush() {
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !Peer);
    return Peer->BeginFlush();
}

HRESULT COutputPinCore::SendEndFlush() {
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !Peer);
    return Peer->EndFlush();
}

HRESULT COutputPinCore::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !Peer);
    return Peer->NewSegment(start, stop, rate);
}

// Stream notices flow downstream, so an output pin sends them through the Send methods above and
// rejects those made on itself.
HRESULT COutputPinCore::RefuseStreamNotice() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE COutputPinCore::EndOfStream() { return RefuseStreamNotice(); }
HRESULT STDMETHODCALLTYPE COutputPinCore::BeginFlush() { return RefuseStreamNotice(); }
HRESULT STDMETHODCALLTYPE COutputPinCore::EndFlush() { return RefuseStreamNotice(); }
