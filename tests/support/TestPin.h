// A pin on CPinCore whose answers the test scripts: the types it proposes, its verdict
// on each type offered, and the results of its state and connection operations. It
// records what the framework asked of it, in its filter's call log.
#pragma once

#include "PinCore.h"

#include <string>
#include <vector>

class TestFilter;

class TestPin : public CPinCore {
public:
    TestPin(TestFilter* filter, const WCHAR* name, PIN_DIRECTION direction);

    // TestMediaType gives verdict for a type equal to this one (record equality); a
    // later verdict for the same type replaces the earlier one.
    void Accept(const AM_MEDIA_TYPE& type, HRESULT verdict = S_OK);

    // Script.
    std::vector<CMediaTypeRecord> proposed;
    HRESULT otherTypes = S_FALSE;  // verdict on every type not given to Accept
    HRESULT enumResult = S_OK;     // a failure replaces EnumMediaTypes' answer
    HRESULT activeResult = S_OK;
    HRESULT deactivateResult = S_OK;
    HRESULT runFromResult = S_OK;
    HRESULT finishResult = S_OK;
    HRESULT releaseResult = S_OK;

    // Record.
    std::vector<CMediaTypeRecord> tested;
    int releaseCalls = 0;
    int finishCalls = 0;
    REFERENCE_TIME runFromStart = -1;

    HRESULT Active() override;
    HRESULT Deactivate() override;
    HRESULT RunFrom(REFERENCE_TIME start) override;
    HRESULT TestMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT ReleaseConnection() override;
    HRESULT FinishConnection(IPin* peer) override;
    HRESULT ProposeMediaType(LONG position, CMediaTypeRecord* type) override;

    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

private:
    struct Verdict {
        CMediaTypeRecord type;
        HRESULT result;
    };

    void Log(const wchar_t* operation);

    TestFilter* const owner_;
    std::vector<Verdict> verdicts_;
};
