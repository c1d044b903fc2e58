#include "PinCore.h"

#include "FilterCore.h"
#include "Handles.h"
#include "MediaTypeEnumerator.h"
#include "NameText.h"
#include "Results.h"
#include "ScopeExit.h"

#include <initializer_list>
#include <new>

namespace {

// Refusals that say nothing about why: a type search never ends on one of these
// when a more telling error was seen.
bool IsUninformativeRefusal(HRESULT hr) {
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED;
}

// TestMediaType accepts with S_OK only; every refusal that names no real cause
// becomes VFW_E_TYPE_NOT_ACCEPTED.
HRESULT RefusalOf(HRESULT tested) {
    // S_FALSE is a refusal too; passed on unchanged, it would look like a made connection to a
    // caller that tests with SUCCEEDED.
    if (SUCCEEDED(tested) || tested == E_FAIL || tested == E_INVALIDARG) return VFW_E_TYPE_NOT_ACCEPTED;
    return tested;
}

}  // namespace

CPinCore::CPinCore(CFilterCore* filter, CRITICAL_SECTION* filterLock, const WCHAR* name, PIN_DIRECTION direction)
    : CRefObject(nullptr), PinName(CopyName(name)), Direction(direction), FilterLock(filterLock), Filter(filter) {}

CPinCore::~CPinCore() = default;

HRESULT STDMETHODCALLTYPE CPinCore::InnerQueryInterface(REFIID iid, void** out) {
    // Each cast picks the base subobject that the caller will use; the address of the whole object
    // would not do.
    if (iid == IID_IPin) return HandOutInterface(static_cast<IPin*>(this), out);
    if (iid == IID_IQualityControl) return HandOutInterface(static_cast<IQualityControl*>(this), out);
    return CRefObject::InnerQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CPinCore::InnerAddRef() { return static_cast<IBaseFilter*>(Filter)->AddRef(); }

ULONG STDMETHODCALLTYPE CPinCore::InnerRelease() { return static_cast<IBaseFilter*>(Filter)->Release(); }

LONG CPinCore::MediaTypeVersion() { return TypeVersion; }

HRESULT CPinCore::RunFrom(REFERENCE_TIME) { return S_OK; }

HRESULT CPinCore::SetMediaType(const AM_MEDIA_TYPE* type) {
    ConnectionType = *type;
    return S_OK;
}

HRESULT CPinCore::VetConnection(IPin* peer) {
    // A peer that fails QueryDirection is not refused here: it reads as the opposite direction.
    PIN_DIRECTION peerDirection = Direction == PINDIR_INPUT ? PINDIR_OUTPUT : PINDIR_INPUT;
    peer->QueryDirection(&peerDirection);
    return peerDirection == Direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr) return E_POINTER;
    SectionLock lock(FilterLock);
    if (Peer) return VFW_E_ALREADY_CONNECTED;
    if (Filter->FilterState != State_Stopped) return VFW_E_NOT_STOPPED;
    const HRESULT hr = NegotiateConnection(receivePin, type);
    if (FAILED(hr)) {
        ReleaseConnection();
        return hr;
    }
    return S_OK;
}

HRESULT CPinCore::NegotiateConnection(IPin* receivePin, const AM_MEDIA_TYPE* proposed) {
    // A complete type is the only one tried. A partial one merely filters the lists below, and
    // null lets every listed type through.
    if (proposed != nullptr && !MediaTypeHasWildcards(*proposed)) return TryConnectionType(receivePin, *proposed);

    // The receiving pin's preferences come first, then this pin's own.
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (IPin* lister : {receivePin, static_cast<IPin*>(this)}) {
        ComPtr<IEnumMediaTypes> types;
        // A pin that cannot list its types is passed over, so the other pin's list still gets its
        // turn.
        if (FAILED(lister->EnumMediaTypes(types.put())) || !types) continue;
        const HRESULT hr = TryTypeList(receivePin, proposed, types.get());
        if (SUCCEEDED(hr)) return S_OK;
        if (!IsUninformativeRefusal(hr)) result = hr;
    }
    return result;
}

HRESULT CPinCore::TryTypeList(IPin* receivePin, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* types) {
    RETURN_IF_FAILED(types->Reset());
    // S_OK here means that no telling error is recorded yet. The first one is kept: with the
    // refusals VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_TRANSPORT and E_OUTOFMEMORY in turn, the search
    // returns VFW_E_NO_TRANSPORT.
    HRESULT remembered = S_OK;
    // A list that claims a type but hands over none ends there.
    auto fetchNext = [types](AM_MEDIA_TYPE** type) {
        *type = nullptr;
        ULONG fetched = 0;
        return types->Next(1, type, &fetched) == S_OK && *type != nullptr;
    };
    AM_MEDIA_TYPE* type;
    while (fetchNext(&type)) {
        if (pattern != nullptr && !MediaTypeMatchesPattern(*type, *pattern)) {
            DestroyMediaType(type);
            continue;
        }
        // The attempt reads the listed type by reference, so the type is destroyed only
        // afterwards, on success and failure alike.
        const HRESULT hr = TryConnectionType(receivePin, *type);
        DestroyMediaType(type);
        // Any success leaves the pins connected, so no further type may be tried.
        if (SUCCEEDED(hr)) return S_OK;
        if (remembered == S_OK && !IsUninformativeRefusal(hr)) remembered = hr;
    }
    return FAILED(remembered) ? remembered : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CPinCore::TryConnectionType(IPin* receivePin, const AM_MEDIA_TYPE& type) {
    // Every refusal leaves the pin unconnected. Peer is still clear when the vetting
    // fails, so clearing it then changes nothing.
    ScopeExit unconnect([this] {
        ReleaseConnection();
        Peer.reset();
    });
    RETURN_IF_FAILED(VetConnection(receivePin));
    const HRESULT tested = TestMediaType(&type);
    if (tested != S_OK) return RefusalOf(tested);
    Peer = ComPtr<IPin>(receivePin);
    SetMediaType(&type);
    RETURN_IF_FAILED(receivePin->ReceiveConnection(static_cast<IPin*>(this), &type));
    const HRESULT finished = FinishConnection(receivePin);
    if (FAILED(finished)) {
        receivePin->Disconnect();
        return finished;
    }
    unconnect.dismiss();
    return finished;
}

HRESULT STDMETHODCALLTYPE CPinCore::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) return E_POINTER;
    SectionLock lock(FilterLock);
    if (Peer) return VFW_E_ALREADY_CONNECTED;
    if (Filter->FilterState != State_Stopped) return VFW_E_NOT_STOPPED;
    HRESULT hr = VetConnection(connector);
    if (FAILED(hr)) {
        ReleaseConnection();
        return hr;
    }
    hr = TestMediaType(type);
    if (hr != S_OK) {
        ReleaseConnection();
        return RefusalOf(hr);
    }
    Peer = ComPtr<IPin>(connector);
    SetMediaType(type);
    hr = FinishConnection(connector);
    if (FAILED(hr)) {
        Peer.reset();
        ReleaseConnection();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::Disconnect() {
    SectionLock lock(FilterLock);
    if (Filter->FilterState != State_Stopped) return VFW_E_NOT_STOPPED;
    return DropConnection();
}

HRESULT CPinCore::DropConnection() {
    if (!Peer) return S_FALSE;
    // A connection that cannot be undone stays in place.
    RETURN_IF_FAILED(ReleaseConnection());
    Peer.reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::ConnectedTo(IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    // Copying adds the reference that detach then passes to the caller, who must release it.
    ComPtr<IPin> peer = Peer;
    *pin = peer.detach();
    return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT STDMETHODCALLTYPE CPinCore::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    SectionLock lock(FilterLock);
    // Peer decides here, not ConnectionType, since the type outlives a disconnection.
    if (!Peer) {
        ResetMediaType(type);
        return VFW_E_NOT_CONNECTED;
    }
    DeepCopyMediaType(type, &ConnectionType);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) return E_POINTER;
    // The caller receives its own reference to the filter and must release it.
    info->pFilter = Filter;
    if (info->pFilter != nullptr) info->pFilter->AddRef();
    WriteNameField(info->achName, MAX_PIN_NAME, PinName.get());
    info->dir = Direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) return E_POINTER;
    *direction = Direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    const HRESULT hr = TestMediaType(type);
    // Failures become S_FALSE, itself a success code, so a caller must compare with S_OK;
    // SUCCEEDED would take a refusal for acceptance.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT STDMETHODCALLTYPE CPinCore::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) return E_POINTER;
    *types = new (std::nothrow) CMediaTypeEnumerator(this, nullptr);
    return *types != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CPinCore::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CPinCore::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    SegmentStart = start;
    SegmentStop = stop;
    SegmentRate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinCore::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CPinCore::SetSink(IQualityControl* sink) {
    SectionLock lock(FilterLock);
    // No reference is taken: whoever sets the sink must keep it alive or clear it with null.
    QualitySink = sink;
    return S_OK;
}
