#include "FilterCore.h"

#include "Handles.h"
#include "NameText.h"
#include "PinCore.h"
#include "PinEnumerator.h"
#include "Results.h"

#include <new>

CFilterCore::CFilterCore(IUnknown* outer, CRITICAL_SECTION* filterLock, REFCLSID classId)
    : CRefObject(outer), ClassId(classId), FilterLock(filterLock) {}

CFilterCore::~CFilterCore() = default;

HRESULT STDMETHODCALLTYPE CFilterCore::InnerQueryInterface(REFIID iid, void** out) {
    if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
        return HandOutInterface(static_cast<IBaseFilter*>(this), out);
    }
    if (iid == IID_IAMovieSetup) return HandOutInterface(static_cast<IAMovieSetup*>(this), out);
    return CRefObject::InnerQueryInterface(iid, out);
}

HRESULT CFilterCore::CurrentStreamTime(REFERENCE_TIME* time) {
    if (time == nullptr) return E_POINTER;
    if (!Clock) return VFW_E_NO_CLOCK;
    const HRESULT hr = Clock->GetTime(time);
    if (FAILED(hr)) return hr;
    *time -= StartTime;
    return S_OK;
}

LONG CFilterCore::PinSetVersion() { return PinVersion; }

const FilterSetup* CFilterCore::SetupRecord() { return nullptr; }

HRESULT CFilterCore::PostGraphEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
    if (EventSink == nullptr) return E_NOTIMPL;
    // The graph counts completions per filter, so EC_COMPLETE always names its sender.
    if (eventCode == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return EventSink->Notify(eventCode, param1, param2);
}

CPinCore* CFilterCore::ConnectedPinAt(LONG index) {
    CPinCore* pin = PinAt(index);
    return pin != nullptr && pin->IsConnected() ? pin : nullptr;
}

HRESULT STDMETHODCALLTYPE CFilterCore::GetClassID(CLSID* classId) {
    if (classId == nullptr) return E_POINTER;
    *classId = ClassId;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::Stop() {
    SectionLock lock(FilterLock);
    HRESULT result = S_OK;
    if (FilterState != State_Stopped) {
        // Every connected pin is told, whatever the earlier ones answered.
        for (LONG index = 0, count = CountPins(); index < count; ++index) {
            CPinCore* pin = ConnectedPinAt(index);
            if (pin == nullptr) continue;
            const HRESULT hr = pin->Deactivate();
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    FilterState = State_Stopped;
    return result;
}

HRESULT STDMETHODCALLTYPE CFilterCore::Pause() {
    SectionLock lock(FilterLock);
    if (FilterState == State_Stopped) {
        // A pin that fails keeps the filter stopped; the pins before it stay active.
        for (LONG index = 0, count = CountPins(); index < count; ++index) {
            CPinCore* pin = ConnectedPinAt(index);
            if (pin == nullptr) continue;
            RETURN_IF_FAILED(pin->Active());
        }
    }
    FilterState = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::Run(REFERENCE_TIME start) {
    SectionLock lock(FilterLock);
    StartTime = start;
    // Through the virtual Pause, so that a derived filter's replacement runs; the
    // lock is entered a second time by this thread.
    if (FilterState == State_Stopped) RETURN_IF_FAILED(Pause());
    if (FilterState != State_Running) {
        for (LONG index = 0, count = CountPins(); index < count; ++index) {
            CPinCore* pin = ConnectedPinAt(index);
            if (pin == nullptr) continue;
            RETURN_IF_FAILED(pin->RunFrom(start));
        }
    }
    FilterState = State_Running;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::GetState(DWORD, FILTER_STATE* state) {
    if (state == nullptr) return E_POINTER;
    *state = FilterState;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::SetSyncSource(IReferenceClock* clock) {
    SectionLock lock(FilterLock);
    // The new reference comes first, so setting the same clock again keeps it alive.
    Clock = ComPtr<IReferenceClock>(clock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) return E_POINTER;
    SectionLock lock(FilterLock);
    *clock = ComPtr<IReferenceClock>(Clock).detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) return E_POINTER;
    *pins = new (std::nothrow) CPinEnumerator(this, nullptr);
    return *pins != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CFilterCore::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) return E_POINTER;
    WriteNameField(info->achName, MAX_FILTER_NAME, FilterName.get());
    info->pGraph = Graph;
    if (info->pGraph != nullptr) info->pGraph->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    SectionLock lock(FilterLock);
    Graph = graph;
    EventSink = nullptr;
    if (graph != nullptr) {
        ComPtr<IMediaEventSink> sink;
        // The graph owns the filter: keeping a reference to its sink would keep it alive.
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, sink.put_void()))) EventSink = sink.get();
    }
    FilterName = CopyName(name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CFilterCore::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// A filter reaches the filter registry through the module's own registration, whether
// or not it carries a setup record.
HRESULT STDMETHODCALLTYPE CFilterCore::Register() { return S_FALSE; }

HRESULT STDMETHODCALLTYPE CFilterCore::Unregister() { return S_FALSE; }
