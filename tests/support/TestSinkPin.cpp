/*
 * Plays the peer of an output pin under test, answering connection and allocator calls from public
 * fields the test sets. A streaming thread enters through Receive, which copies the sample, files
 * the record under the lock, and then raises a counter and an event. The test thread sleeps in
 * WaitForReceives on that same counter and event. A second event holds Receive back while
 * blockReceive is set, until Unblock opens it for good.
 */
#include "TestSinkPin.h"

#include "Event.h"

#include <cstring>

// The unblock event is manual-reset so that it stays open for later Receive calls; the receive
// signal is automatic, so each wait consumes one wake-up.
TestSinkPin::TestSinkPin()
    : unblocked_(NewEvent(EventReset::Manual)),
      receivedSignal_(NewEvent(EventReset::Automatic)) {}

TestSinkPin::~TestSinkPin() { Unblock(); }

void TestSinkPin::Unblock() {
    // The flag is cleared first so that new Receive calls skip the wait, then the event frees a
    // call already waiting.
    blockReceive = false;
    SetEvent(unblocked_.get());
}

bool TestSinkPin::WaitForReceives(int count, DWORD timeoutMs) {
    const DWORD deadline = GetTickCount() + timeoutMs;
    while (receiveCount < count) {
        const DWORD now = GetTickCount();
        // The signed difference stays right when the tick counter wraps: deadline 0x10 and now
        // 0xFFFFFFF0 give 32 ms left.
        if (static_cast<LONG>(deadline - now) <= 0) return false;
        // EndOfStream sets this event too, and several receives can merge into one signal, so the
        // loop trusts the counter and not the wait's result.
        WaitForSingleObject(receivedSignal_.get(), deadline - now);
    }
    return true;
}

void TestSinkPin::ReleaseHeld() {
    SectionLock lock(lock_);
    held.clear();
}

STDMETHODIMP TestSinkPin::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
    } else if (iid == IID_IMemInputPin && offersMemInput) {
        *out = static_cast<IMemInputPin*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TestSinkPin::AddRef() { return ++refCount; }
STDMETHODIMP_(ULONG) TestSinkPin::Release() { return --refCount; }

STDMETHODIMP TestSinkPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }

STDMETHODIMP TestSinkPin::ReceiveConnection(IPin* pin, const AM_MEDIA_TYPE* type) {
    // A refused connection returns before anything is recorded.
    if (FAILED(receiveConnectionResult)) return receiveConnectionResult;
    connector = ComPtr<IPin>(pin);
    connectedType = *type;
    // The allocator is made once and kept across reconnections.
    if (getAllocatorResult == S_OK && !ownAllocator) {
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                         ownAllocator.put_void());
    }
    return S_OK;
}

STDMETHODIMP TestSinkPin::Disconnect() {
    ++disconnectCount;
    connector.reset();
    notifiedAllocator.reset();
    return S_OK;
}

STDMETHODIMP TestSinkPin::ConnectedTo(IPin** pin) {
    *pin = connector.get();
    if (!connector) return VFW_E_NOT_CONNECTED;
    connector->AddRef();
    return S_OK;
}

STDMETHODIMP TestSinkPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    DeepCopyMediaType(type, &connectedType);
    return S_OK;
}

// The null filter means the caller has no reference to release.
STDMETHODIMP TestSinkPin::QueryPinInfo(PIN_INFO* info) {
    info->pFilter = nullptr;
    info->dir = PINDIR_INPUT;
    std::memcpy(info->achName, L"Sink", sizeof L"Sink");
    return S_OK;
}

STDMETHODIMP TestSinkPin::QueryDirection(PIN_DIRECTION* direction) {
    *direction = PINDIR_INPUT;
    return S_OK;
}

STDMETHODIMP TestSinkPin::QueryId(LPWSTR*) { return E_NOTIMPL; }
STDMETHODIMP TestSinkPin::QueryAccept(const AM_MEDIA_TYPE*) { return S_OK; }
// No preferred types: the connecting pin offers its own.
STDMETHODIMP TestSinkPin::EnumMediaTypes(IEnumMediaTypes**) { return E_NOTIMPL; }
STDMETHODIMP TestSinkPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP TestSinkPin::EndOfStream() {
    ++endOfStreamCount;
    SetEvent(receivedSignal_.get());
    return S_OK;
}

STDMETHODIMP TestSinkPin::BeginFlush() { return S_OK; }
STDMETHODIMP TestSinkPin::EndFlush() { return S_OK; }
STDMETHODIMP TestSinkPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

STDMETHODIMP TestSinkPin::GetAllocator(IMemAllocator** allocator) {
    *allocator = nullptr;
    if (getAllocatorResult != S_OK || !ownAllocator) return getAllocatorResult;
    *allocator = ownAllocator.get();
    ownAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP TestSinkPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    const HRESULT result = allocator == ownAllocator.get() ? notifyOwnAllocatorResult : notifyOtherAllocatorResult;
    // A refused allocator is not recorded, so notifiedAllocator shows the last one accepted.
    if (SUCCEEDED(result)) notifiedAllocator = ComPtr<IMemAllocator>(allocator);
    return result;
}

STDMETHODIMP TestSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!fillsRequirements) return E_NOTIMPL;
    *props = requirements;
    return S_OK;
}

STDMETHODIMP TestSinkPin::Receive(IMediaSample* sample) {
    if (blockReceive) WaitForSingleObject(unblocked_.get(), INFINITE);
    Received record;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    record.bytes.assign(data, data + sample->GetActualDataLength());
    record.timeResult = sample->GetTime(&record.start, &record.end);
    {
        // The lock covers the two lists, which ReleaseHeld also touches from the test's thread.
        SectionLock lock(lock_);
        received.push_back(std::move(record));
        if (holdSamples) held.emplace_back(sample);
    }
    // Counted after the record is stored, so a test that WaitForReceives lets through finds that
    // many records.
    ++receiveCount;
    SetEvent(receivedSignal_.get());
    return receiveResult;
}

STDMETHODIMP TestSinkPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    *processed = 0;
    for (long i = 0; i < count; ++i) {
        const HRESULT hr = Receive(samples[i]);
        // Stops at the first answer other than S_OK: if the second of three samples gets S_FALSE,
        // processed is 1 and S_FALSE is returned.
        if (hr != S_OK) return hr;
        ++*processed;
    }
    return S_OK;
}

STDMETHODIMP TestSinkPin::ReceiveCanBlock() { return S_OK; }
