/*
 * Answers the filter graph's calls on the sink: state changes, clock, pin lookup, and joining or
 * leaving the graph. State, clock, graph pointer and name are guarded by stateLock_, while the
 * sample work is left to the one pin held as a member. A state change is stored here and then
 * handed to the pin, which says whether completion is now due. The pin's own events come back
 * through PostComplete and PostErrorAbort, which reach the graph only after JoinFilterGraph has
 * found its event sink.
 */
#include "CaptureSink.h"

#include "ListEnumerator.h"
#include "Results.h"

#include <cwchar>
#include <new>

const CLSID CLSID_HalcyraCaptureSink = {0xf9269c03, 0xbf2d, 0x401c, {0x9d, 0x09, 0x85, 0x94, 0x27, 0xbe, 0x0a, 0x98}};

namespace {

const wchar_t InputPinId[] = L"Input";

}  // namespace

// The pin's constructor only binds the reference, so it can be given the filter before
// construction has ended.
CaptureSink::CaptureSink() : ComObject(1), pin_(*this) {}

HRESULT CaptureSink::Create(CaptureSink** sink) {
    RETURN_HR_IF_NULL(E_POINTER, sink);
    *sink = new (std::nothrow) CaptureSink();
    return *sink != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CaptureSink::QueryInterface(REFIID iid, void** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    // IBaseFilter derives from the other three, so one pointer serves them all and IUnknown keeps
    // a single identity.
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
        return HandOutInterface(static_cast<IBaseFilter*>(this), out);
    }
    if (iid == IID_IAMFilterMiscFlags) return HandOutInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CaptureSink::GetClassID(CLSID* classId) {
    RETURN_HR_IF_NULL(E_POINTER, classId);
    *classId = CLSID_HalcyraCaptureSink;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::Stop() { return ChangeState(State_Stopped); }
HRESULT STDMETHODCALLTYPE CaptureSink::Pause() { return ChangeState(State_Paused); }
HRESULT STDMETHODCALLTYPE CaptureSink::Run(REFERENCE_TIME) { return ChangeState(State_Running); }

// Takes stateLock_ before the pin's receiveLock_, the order used throughout. The change is
// complete on return, so GetState can ignore its timeout.
HRESULT CaptureSink::ChangeState(FILTER_STATE state) {
    SectionLock lock(stateLock_);
    state_ = state;
    // A stream that ended while paused completes when the filter starts running.
    if (pin_.ChangeStreamState(state)) PostComplete();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::GetState(DWORD, FILTER_STATE* state) {
    RETURN_HR_IF_NULL(E_POINTER, state);
    SectionLock lock(stateLock_);
    *state = state_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::SetSyncSource(IReferenceClock* clock) {
    SectionLock lock(stateLock_);
    clock_ = ComPtr<IReferenceClock>(clock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::GetSyncSource(IReferenceClock** clock) {
    RETURN_HR_IF_NULL(E_POINTER, clock);
    SectionLock lock(stateLock_);
    *clock = ComPtr<IReferenceClock>(clock_).detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::EnumPins(IEnumPins** pins) {
    return SinkPinEnumerator::Create(static_cast<IBaseFilter*>(this), {static_cast<IPin*>(&pin_)}, pins);
}

HRESULT STDMETHODCALLTYPE CaptureSink::FindPin(LPCWSTR id, IPin** pin) {
    RETURN_HR_IF_NULL(E_POINTER, pin);
    *pin = nullptr;
    RETURN_HR_IF_NULL(E_POINTER, id);
    // The pin's QueryId hands out the same text, so an id obtained there finds the pin here; keep
    // the two strings equal.
    RETURN_HR_IF(VFW_E_NOT_FOUND, std::wcscmp(id, InputPinId) != 0);
    return HandOutInterface(static_cast<IPin*>(&pin_), reinterpret_cast<void**>(pin));
}

HRESULT STDMETHODCALLTYPE CaptureSink::QueryFilterInfo(FILTER_INFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    SectionLock lock(stateLock_);
    // Room is kept for the terminator: a 128-character array takes at most 127 characters of the
    // name, and a longer one is cut.
    const size_t capacity = sizeof info->achName / sizeof info->achName[0];
    const size_t length = name_.copy(info->achName, capacity - 1);
    info->achName[length] = L'\0';
    info->pGraph = graph_;
    // The caller gets its own reference to the graph and must release it.
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    SectionLock lock(stateLock_);
    graph_ = graph;
    name_ = name != nullptr ? name : L"";
    // The event sink is the graph itself: held without a reference, like the graph.
    ComPtr<IMediaEventSink> eventSink;
    if (graph != nullptr) graph->QueryInterface(IID_IMediaEventSink, eventSink.put_void());
    // Atomic because the pin's streaming thread reads it without stateLock_. A null graph, passed
    // on leaving, clears it, and later posts then do nothing.
    eventSink_ = eventSink.get();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CaptureSink::QueryVendorInfo(LPWSTR* vendorInfo) {
    RETURN_HR_IF_NULL(E_POINTER, vendorInfo);
    *vendorInfo = nullptr;
    return E_NOTIMPL;
}

ULONG STDMETHODCALLTYPE CaptureSink::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

void CaptureSink::PostComplete() {
    if (IMediaEventSink* sink = eventSink_.load()) {
        // The event carries the IBaseFilter pointer, by which the graph can tell which renderer
        // has completed.
        sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    }
}

void CaptureSink::PostErrorAbort(HRESULT failure) {
    if (IMediaEventSink* sink = eventSink_.load()) sink->Notify(EC_ERRORABORT, failure, 0);
}
