// An IPin double for a peer that misbehaves on purpose: its QueryDirection may fail,
// its type list may fail Reset or claim a type without handing one over, and its
// ReceiveConnection answers what the test says. The test owns it; its count only
// shows what the code under test did.
#pragma once

#include "MediaGraphHost.h"

class FakePeerPin : public IPin {
public:
    long refCount = 1;
    PIN_DIRECTION direction = PINDIR_INPUT;
    HRESULT directionResult = S_OK;  // a failure writes no direction
    HRESULT resetResult = S_OK;
    bool claimsTypeWithoutOne = false;
    HRESULT receiveResult = S_OK;

    int receiveCalls = 0;
    int disconnectCalls = 0;
    long liveTypeLists = 0;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pinDirection) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
};
