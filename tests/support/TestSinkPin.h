// A downstream input pin for output-pin tests: it accepts what it is told to, records
// every sample it receives, and can refuse, fail or block on purpose. It belongs to no
// filter and is owned by the test (its Release only counts).
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "MediaGraphHost.h"
#include "MediaTypeRecord.h"

#include <atomic>
#include <vector>

class TestSinkPin : public IPin, public IMemInputPin {
public:
    struct Received {
        std::vector<BYTE> bytes;
        REFERENCE_TIME start = 0, end = 0;
        HRESULT timeResult = S_OK;
    };

    TestSinkPin();
    ~TestSinkPin();

    // Behaviour knobs, set before the connection.
    bool offersMemInput = true;
    HRESULT receiveConnectionResult = S_OK;
    HRESULT getAllocatorResult = VFW_E_NO_ALLOCATOR;  // S_OK: offers its own platform allocator
    HRESULT notifyOwnAllocatorResult = S_OK;           // answer when given its own allocator
    HRESULT notifyOtherAllocatorResult = S_OK;         // answer for any other allocator
    ALLOCATOR_PROPERTIES requirements = {};
    bool fillsRequirements = false;
    std::atomic<HRESULT> receiveResult{S_OK};
    // Keeps every received sample referenced, so the allocator runs dry.
    bool holdSamples = false;
    // Receive waits until Unblock (or the test ends).
    std::atomic<bool> blockReceive{false};

    // What happened.
    ComPtr<IPin> connector;
    CMediaTypeRecord connectedType;
    ComPtr<IMemAllocator> notifiedAllocator;
    ComPtr<IMemAllocator> ownAllocator;
    std::atomic<int> receiveCount{0};
    std::atomic<int> endOfStreamCount{0};
    int disconnectCount = 0;
    std::atomic<long> refCount{1};

    // Recorded samples; read them after the stream stopped.
    std::vector<Received> received;
    std::vector<ComPtr<IMediaSample>> held;

    void Unblock();
    bool WaitForReceives(int count, DWORD timeoutMs);
    void ReleaseHeld();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IPin
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override;
    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;

private:
    CriticalSection lock_;
    UniqueHandle unblocked_;
    UniqueHandle receivedSignal_;
};
