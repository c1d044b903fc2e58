/*
 * Answers the IPin calls of a connection attempt from the pin's public fields, so a test sets the
 * results beforehand and reads the counters afterwards. EnumMediaTypes hands out a list on the
 * heap that points back to the pin: the pin's fields steer its Reset and Next, and liveTypeLists
 * counts the lists not yet destroyed. A list deletes itself on its last Release while the pin
 * merely counts, so the pin must outlive the lists it gave out.
 */
#include "FakePeerPin.h"

namespace {

// The peer's type list: it holds no types, and may fail Reset or claim one in Next.
class FakeTypeList : public IEnumMediaTypes {
public:
    explicit FakeTypeList(FakePeerPin* pin) : pin_(pin) { ++pin_->liveTypeLists; }
    virtual ~FakeTypeList() { --pin_->liveTypeLists; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IEnumMediaTypes) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG refs = --refs_;
        if (refs == 0) delete this;
        return refs;
    }
    STDMETHODIMP Next(ULONG, AM_MEDIA_TYPE**, ULONG* fetched) override {
        if (fetched != nullptr) *fetched = 0;
        // S_OK comes with a fetched count of 0 and no write to the caller's array, so a caller
        // that goes by the result alone would use whatever its pointer held before.
        return pin_->claimsTypeWithoutOne ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG) override { return S_FALSE; }
    STDMETHODIMP Reset() override { return pin_->resetResult; }
    STDMETHODIMP Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }

private:
    // Not a counted reference, so a living list leaves the pin's refCount as it was.
    FakePeerPin* pin_;
    // Starts at 1 for the caller of EnumMediaTypes, which gets the pointer without a further
    // AddRef.
    ULONG refs_ = 1;
};

}  // namespace

STDMETHODIMP FakePeerPin::QueryInterface(REFIID iid, void** out) {
    if (iid != IID_IUnknown && iid != IID_IPin) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) FakePeerPin::AddRef() { return ++refCount; }
STDMETHODIMP_(ULONG) FakePeerPin::Release() { return --refCount; }

STDMETHODIMP FakePeerPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_NOTIMPL; }

STDMETHODIMP FakePeerPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) {
    ++receiveCalls;
    return receiveResult;
}

STDMETHODIMP FakePeerPin::Disconnect() {
    ++disconnectCalls;
    return S_OK;
}

STDMETHODIMP FakePeerPin::ConnectedTo(IPin** pin) {
    *pin = nullptr;
    return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP FakePeerPin::ConnectionMediaType(AM_MEDIA_TYPE*) { return VFW_E_NOT_CONNECTED; }
STDMETHODIMP FakePeerPin::QueryPinInfo(PIN_INFO*) { return E_NOTIMPL; }

STDMETHODIMP FakePeerPin::QueryDirection(PIN_DIRECTION* pinDirection) {
    if (FAILED(directionResult)) return directionResult;
    *pinDirection = direction;
    return S_OK;
}

STDMETHODIMP FakePeerPin::QueryId(LPWSTR*) { return E_NOTIMPL; }
STDMETHODIMP FakePeerPin::QueryAccept(const AM_MEDIA_TYPE*) { return S_OK; }

STDMETHODIMP FakePeerPin::EnumMediaTypes(IEnumMediaTypes** types) {
    *types = new FakeTypeList(this);
    return S_OK;
}

STDMETHODIMP FakePeerPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP FakePeerPin::EndOfStream() { return S_OK; }
STDMETHODIMP FakePeerPin::BeginFlush() { return S_OK; }
STDMETHODIMP FakePeerPin::EndFlush() { return S_OK; }
STDMETHODIMP FakePeerPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
