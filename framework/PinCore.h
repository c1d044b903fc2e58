// CPinCore, the base of every pin: IPin and IQualityControl for one pin of one filter,
// with the connection protocol by which two pins agree on a media type.
//
// A pin has no reference count of its own: every reference to one of its interfaces
// is a reference to the owning filter, which deletes its pins when it goes. What is
// particular to a kind of pin (the types it accepts and proposes, what it sets up on
// connection, what it does when the filter starts and stops) comes from the virtual
// operations below. QueryId, EndOfStream, BeginFlush and EndFlush of IPin are left to
// the derived pin as well.
//
// Connect holds FilterLock for the whole negotiation, across its calls into the peer;
// ReceiveConnection, Disconnect, ConnectionMediaType and SetSink take it too.
#pragma once

#include "ComPtr.h"
#include "MediaGraphHost.h"
#include "MediaTypeRecord.h"
#include "ObjectCore.h"

#include <memory>

class CFilterCore;

class CPinCore : public CRefObject, public IPin, public IQualityControl {
public:
    // filterLock: the owning filter's FilterLock. A pin is never aggregated.
    CPinCore(CFilterCore* filter, CRITICAL_SECTION* filterLock, const WCHAR* name, PIN_DIRECTION direction);
    ~CPinCore() override;

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;
    // Count on the owning filter's IBaseFilter; a release never deletes a pin.
    ULONG STDMETHODCALLTYPE InnerAddRef() override;
    ULONG STDMETHODCALLTYPE InnerRelease() override;

    // Recorded and compared by the media-type enumerator.
    virtual LONG MediaTypeVersion();
    // The filter calls these on every connected pin: Active when it leaves the stopped
    // state, Deactivate when it stops, RunFrom when it starts running.
    virtual HRESULT Active() = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT RunFrom(REFERENCE_TIME start);
    // S_OK accepts the type; any other value refuses it.
    virtual HRESULT TestMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
    // Checks the would-be peer before any type is tried; the base refuses a peer of
    // the same direction.
    virtual HRESULT VetConnection(IPin* peer);
    // Undoes VetConnection and FinishConnection; must succeed harmlessly when nothing
    // is set up, since a failed Connect runs it once more.
    virtual HRESULT ReleaseConnection() = 0;
    // The last step, after both pins accepted the type.
    virtual HRESULT FinishConnection(IPin* peer) = 0;
    // S_OK: the preferred type at the position was written and belongs to the caller;
    // any other value: no type there.
    virtual HRESULT ProposeMediaType(LONG position, CMediaTypeRecord* type) = 0;

    bool IsConnected() const { return static_cast<bool>(Peer); }

    FORWARD_IUNKNOWN_TO_OWNER()

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // Shared with the filter and the derived classes; the connection fields change
    // only under FilterLock.
    const std::unique_ptr<WCHAR[]> PinName;
    // Set exactly while the pin is connected.
    ComPtr<IPin> Peer;
    const PIN_DIRECTION Direction;
    // The filter's FilterLock, the same section: a stream pin's SourceFilter->StateLock.
    CRITICAL_SECTION* const FilterLock;
    CFilterCore* const Filter;
    IQualityControl* QualitySink = nullptr;
    LONG TypeVersion = 1;
    // The type last given to SetMediaType; kept after a disconnection.
    CMediaTypeRecord ConnectionType;
    REFERENCE_TIME SegmentStart = 0;
    REFERENCE_TIME SegmentStop = 0x7FFFFFFFFFFFFFFF;
    double SegmentRate = 1.0;

private:
    HRESULT NegotiateConnection(IPin* receivePin, const AM_MEDIA_TYPE* proposed);
    HRESULT TryTypeList(IPin* receivePin, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* types);
    HRESULT TryConnectionType(IPin* receivePin, const AM_MEDIA_TYPE& type);
    HRESULT DropConnection();
};
