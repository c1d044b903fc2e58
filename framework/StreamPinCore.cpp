#include "StreamPinCore.h"

#include "ComPtr.h"
#include "ProAudioPriority.h"
#include "Results.h"
#include "SourceFilterCore.h"

#include <optional>

CStreamPinCore::CStreamPinCore(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name)
    : COutputPinCore(filter, filter->StateLock.get(), name), SourceFilter(filter) {
    *status = filter->AttachPin(this);
}

CStreamPinCore::~CStreamPinCore() {
    // The worker uses this pin, so it has to end before the pin leaves the filter.
    EndWorker();
    SourceFilter->DetachPin(this);
}

void CStreamPinCore::EndWorker() {
    if (!ThreadHandle) return;
    if (Allocator) Allocator->Decommit();
    SendRequest(RequestStop);
    SendRequest(RequestExit);
    CloseThread();
}

HRESULT CStreamPinCore::OnWorkerStart() { return S_OK; }
HRESULT CStreamPinCore::OnWorkerEnd() { return S_OK; }
HRESULT CStreamPinCore::OnWorkerPlay() { return S_OK; }
HRESULT CStreamPinCore::BuildMediaType(CMediaTypeRecord*) { return E_UNEXPECTED; }

DWORD CStreamPinCore::WorkerMain() {
    while (WaitRequest() != RequestStartup) AnswerRequest(E_UNEXPECTED);

    const HRESULT started = OnWorkerStart();
    if (FAILED(started)) {
        // OnWorkerEnd runs even after a failed OnWorkerStart, so it must cope with a start that
        // was only half done.
        OnWorkerEnd();
        AnswerRequest(started);
        return 1;
    }
    AnswerRequest(S_OK);

    DWORD code;
    do {
        code = WaitRequest();
        switch (code) {
        case RequestPause:
        case RequestRun:
            // Answered first, so Active returns while delivery begins.
            AnswerRequest(S_OK);
            RunDeliveryLoop();
            break;
        case RequestStop:
        case RequestExit:
            AnswerRequest(S_OK);
            break;
        default:
            AnswerRequest(E_NOTIMPL);
            break;
        }
    } while (code != RequestExit);

    return FAILED(OnWorkerEnd()) ? 1 : 0;
}

HRESULT CStreamPinCore::RunDeliveryLoop() {
    OnWorkerPlay();
    // A period's sample is due downstream in time on a busy machine too. Registered
    // once the first sample is out: that costs about a millisecond here, which neither
    // Pause nor the first sample waits for.
    std::optional<ProAudioPriority> priority;
    for (;;) {
        DWORD code;
        while (!PeekRequest(&code)) {
            ComPtr<IMediaSample> sample;
            if (FAILED(TakeEmptySample(sample.put(), nullptr, nullptr, 0))) {
                // A refused buffer costs a 1 ms sleep: the filter's design asks for it.
                Sleep(1);
                continue;
            }
            const HRESULT filled = FillSample(sample.get());
            if (filled == S_OK) {
                // A peer that refuses or wants no more ends delivery quietly.
                if (SendSample(sample.get()) != S_OK) return S_OK;
                if (!priority) priority.emplace();
                continue;
            }
            // Back to the allocator before the stream ends.
            sample.reset();
            SendEndOfStream();
            if (filled == S_FALSE) return S_OK;
            SourceFilter->PostGraphEvent(EC_ERRORABORT, filled, 0);
            return filled;
        }
        switch (code) {
        case RequestPause:
        case RequestRun:
            AnswerRequest(S_OK);
            break;
        case RequestStop:
            // Left pending: the idle loop answers it.
            return S_FALSE;
        default:
            AnswerRequest(E_UNEXPECTED);
            break;
        }
    }
}

HRESULT CStreamPinCore::Active() {
    if (Filter->FilterState == State_Paused || Filter->FilterState == State_Running) return S_FALSE;
    if (!IsConnected()) return S_OK;
    RETURN_IF_FAILED(COutputPinCore::Active());
    RETURN_HR_IF(E_FAIL, !StartThread());
    RETURN_IF_FAILED(SendRequest(RequestStartup));
    return SendRequest(RequestPause);
}

HRESULT CStreamPinCore::Deactivate() {
    if (!IsConnected()) return S_OK;
    // Before the requests: a worker waiting for a free sample is released with a
    // failure and finds the stop request at its next look.
    RETURN_IF_FAILED(COutputPinCore::Deactivate());
    if (ThreadHandle) {
        RETURN_IF_FAILED(SendRequest(RequestStop));
        RETURN_IF_FAILED(SendRequest(RequestExit));
        CloseThread();
    }
    return S_OK;
}

HRESULT CStreamPinCore::TestMediaType(const AM_MEDIA_TYPE* type) {
    SectionLock lock(SourceFilter->StateLock);
    CMediaTypeRecord built;
    BuildMediaType(&built);
    return built == *type ? S_OK : E_FAIL;
}

HRESULT CStreamPinCore::ProposeMediaType(LONG position, CMediaTypeRecord* type) {
    SectionLock lock(SourceFilter->StateLock);
    if (position < 0) return E_INVALIDARG;
    // VFW_S_NO_MORE_ITEMS is a success code, so callers have to test for S_OK.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return BuildMediaType(type);
}

HRESULT STDMETHODCALLTYPE CStreamPinCore::QueryId(LPWSTR* id) { return SourceFilter->QueryPinId(this, id); }
