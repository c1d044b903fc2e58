/*
 * Stands in for a real pin by returning the results a test has set, while noting what it was
 * asked. State changes go as text into the filter's shared calls list, so their order across
 * several pins can be checked. Connection steps only raise counters, and offered types are
 * collected in tested.
 */
#include "TestPin.h"

#include "TestFilter.h"

TestPin::TestPin(TestFilter* filter, const WCHAR* name, PIN_DIRECTION direction)
    : CPinCore(filter, filter != nullptr ? filter->Lock.get() : nullptr, name, direction), owner_(filter) {}

void TestPin::Accept(const AM_MEDIA_TYPE& type, HRESULT verdict) {
    // Keeps one verdict per type, so the first match in TestMediaType is the only one.
    for (Verdict& known : verdicts_) {
        if (known.type == type) {
            known.result = verdict;
            return;
        }
    }
    verdicts_.push_back({CMediaTypeRecord(type), verdict});
}

void TestPin::Log(const wchar_t* operation) {
    // A pin named Out logs "Out.Active", and one without a name logs ".Active". A pin without a
    // filter logs nothing.
    if (owner_ != nullptr) owner_->calls.push_back(std::wstring(PinName ? PinName.get() : L"") + L"." + operation);
}

HRESULT TestPin::Active() {
    Log(L"Active");
    return activeResult;
}

HRESULT TestPin::Deactivate() {
    Log(L"Deactivate");
    return deactivateResult;
}

HRESULT TestPin::RunFrom(REFERENCE_TIME start) {
    Log(L"RunFrom");
    runFromStart = start;
    return runFromResult;
}

HRESULT TestPin::TestMediaType(const AM_MEDIA_TYPE* type) {
    // Noted before the verdict is looked up, so refused types appear too, in the order they were
    // offered.
    tested.emplace_back(*type);
    for (const Verdict& verdict : verdicts_) {
        if (verdict.type == *type) return verdict.result;
    }
    return otherTypes;
}

HRESULT TestPin::ReleaseConnection() {
    ++releaseCalls;
    return releaseResult;
}

HRESULT TestPin::FinishConnection(IPin*) {
    ++finishCalls;
    return finishResult;
}

HRESULT TestPin::ProposeMediaType(LONG position, CMediaTypeRecord* type) {
    if (position < 0) return E_INVALIDARG;
    // This is a success code, so SUCCEEDED does not tell the end of the list from a proposal; only
    // S_OK means that type was filled in.
    if (static_cast<size_t>(position) >= proposed.size()) return VFW_S_NO_MORE_ITEMS;
    *type = proposed[position];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (FAILED(enumResult)) return enumResult;
    return CPinCore::EnumMediaTypes(types);
}

HRESULT STDMETHODCALLTYPE TestPin::QueryId(LPWSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TestPin::EndOfStream() { return S_OK; }
HRESULT STDMETHODCALLTYPE TestPin::BeginFlush() { return S_OK; }
HRESULT STDMETHODCALLTYPE TestPin::EndFlush() { return S_OK; }
