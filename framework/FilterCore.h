// CFilterCore, the base of every filter: IBaseFilter (with IMediaFilter and IPersist)
// and IAMovieSetup for a filter whose pins a derived class supplies through CountPins
// and PinAt.
//
// The filter and all its pins share one critical section, FilterLock, owned by the
// derived filter. State changes hold it across their calls into the pins, and the
// pins' connection operations take it too, so a state change never overlaps a
// connection change. GetState, GetClassID, QueryFilterInfo, EnumPins,
// CurrentStreamTime and PostGraphEvent take no lock: PostGraphEvent is called from
// worker threads, which must never wait for FilterLock.
#pragma once

#include "ComPtr.h"
#include "MediaGraphHost.h"
#include "ObjectCore.h"

#include <memory>

class CPinCore;
// The filter registration record of the module's self-registration.
struct FilterSetup;

class CFilterCore : public CRefObject, public IBaseFilter, public IAMovieSetup {
public:
    // filterLock: the derived filter's critical section, shared with every pin; it
    // is only stored here, so it may be initialised after this base.
    CFilterCore(IUnknown* outer, CRITICAL_SECTION* filterLock, REFCLSID classId);
    ~CFilterCore() override;

    HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;

    // Clock time minus StartTime.
    virtual HRESULT CurrentStreamTime(REFERENCE_TIME* time);
    // Recorded and compared by the pin enumerator; a change means the pin set changed.
    virtual LONG PinSetVersion();
    virtual LONG CountPins() = 0;
    // The pin at the index without a reference added, or null outside 0..CountPins-1.
    virtual CPinCore* PinAt(LONG index) = 0;
    virtual const FilterSetup* SetupRecord();

    // Sends an event to the graph's event sink; E_NOTIMPL outside a graph.
    HRESULT PostGraphEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);

    FORWARD_IUNKNOWN_TO_OWNER()

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter; FindPin belongs to the derived filter, which knows its pins' identifiers.
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;
    // IAMovieSetup
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // Shared with the pins and the derived classes. FilterState changes only under
    // FilterLock; pins read it under FilterLock.
    FILTER_STATE FilterState = State_Stopped;
    ComPtr<IReferenceClock> Clock;
    REFERENCE_TIME StartTime = 0;
    const CLSID ClassId;
    // The derived filter's one section under the framework's name: a source filter's
    // StateLock, the same section that its pins know as their FilterLock.
    CRITICAL_SECTION* const FilterLock;
    std::unique_ptr<WCHAR[]> FilterName;
    // The graph holds the filter, so neither holds a reference back.
    IFilterGraph* Graph = nullptr;
    IMediaEventSink* EventSink = nullptr;
    LONG PinVersion = 1;

private:
    // The state changes drive connected pins only.
    CPinCore* ConnectedPinAt(LONG index);
};
