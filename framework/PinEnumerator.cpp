#include "PinEnumerator.h"

#include "FilterCore.h"
#include "PinCore.h"

#include <new>

CPinEnumerator::CPinEnumerator(CFilterCore* filter, const CPinEnumerator* source)
    : SingleInterfaceObject(1), Filter(filter) {
    if (source == nullptr) {
        SeenVersion = Filter->PinSetVersion();
        PinCount = Filter->CountPins();
    } else {
        Position = source->Position;
        PinCount = source->PinCount;
        SeenVersion = source->SeenVersion;
        // A clone short of memory keeps the pins copied so far; nothing to report it through.
        Returned.AppendAll(source->Returned);
    }
}

CPinEnumerator::~CPinEnumerator() = default;

HRESULT STDMETHODCALLTYPE CPinEnumerator::Next(ULONG wanted, IPin** pins, ULONG* fetched) {
    if (pins == nullptr) return E_POINTER;
    if (fetched != nullptr) {
        *fetched = 0;
    } else if (wanted > 1) {
        return E_INVALIDARG;
    }
    if (OutOfSync()) {
        // Start over on the new pin set; Returned keeps those already handed out.
        SeenVersion = Filter->PinSetVersion();
        PinCount = Filter->CountPins();
        Position = 0;
    }
    // Position never passes PinCount, so what is left is never negative.
    const ULONG left = static_cast<ULONG>(PinCount - Position);
    ULONG toDeliver = wanted < left ? wanted : left;
    if (toDeliver == 0) return S_FALSE;

    // Pins already handed out use up positions but not toDeliver. If a resync finds three pins,
    // the first of them known, Next(3) delivers two and returns S_FALSE.
    ULONG count = 0;
    while (Position < PinCount) {
        CPinCore* pin = Filter->PinAt(Position);
        ++Position;
        if (pin == nullptr) {
            TakeBack(pins, count);
            return VFW_E_ENUM_OUT_OF_SYNC;
        }
        if (Returned.Locate(pin) != nullptr) continue;
        pins[count] = pin;
        pins[count]->AddRef();
        ++count;
        // A pin whose recording fails is still handed out; it may come again after a resync.
        Returned.Append(pin);
        if (--toDeliver == 0) break;
    }
    if (fetched != nullptr) *fetched = count;
    return count == wanted ? S_OK : S_FALSE;
}

void CPinEnumerator::TakeBack(IPin** pins, ULONG fetched) {
    for (ULONG i = 0; i < fetched; ++i) {
        // The cast back to CPinCore gives the address that Next recorded; the IPin address can
        // differ from it.
        CPointerList::Node* node = Returned.Locate(static_cast<CPinCore*>(pins[i]));
        if (node != nullptr) Returned.Remove(node);
        pins[i]->Release();
        pins[i] = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE CPinEnumerator::Skip(ULONG count) {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    // At position 1 of 3, Skip(2) reaches the end, while Skip(3) returns S_FALSE and leaves the
    // position at 1.
    if (count > static_cast<ULONG>(PinCount - Position)) return S_FALSE;
    Position += static_cast<LONG>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinEnumerator::Reset() {
    SeenVersion = Filter->PinSetVersion();
    PinCount = Filter->CountPins();
    Position = 0;
    Returned.Clear();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPinEnumerator::Clone(IEnumPins** clone) {
    if (clone == nullptr) return E_POINTER;
    *clone = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    *clone = new (std::nothrow) CPinEnumerator(Filter.get(), this);
    return *clone != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool CPinEnumerator::OutOfSync() const { return Filter->PinSetVersion() != SeenVersion; }
