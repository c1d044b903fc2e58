#include "StreamControl.h"

#include "Results.h"

namespace {

constexpr REFERENCE_TIME kCancel = MAXLONGLONG;

}  // namespace

HRESULT STDMETHODCALLTYPE StreamControl::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
    SectionLock lock(lock_);
    if (start == nullptr) {
        startDefined_ = false;
        discarding_ = false;
        return S_OK;
    }
    if (*start == kCancel) {
        startDefined_ = false;
        return S_OK;
    }
    RETURN_HR_IF(E_INVALIDARG, *start < 0 || (stopDefined_ && *start > stop_));
    startDefined_ = true;
    start_ = *start;
    startCookie_ = cookie;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamControl::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) {
    SectionLock lock(lock_);
    if (stop == nullptr) {
        stopDefined_ = false;
        discarding_ = true;
        return S_OK;
    }
    if (*stop == kCancel) {
        stopDefined_ = false;
        return S_OK;
    }
    RETURN_HR_IF(E_INVALIDARG, *stop < 0 || (startDefined_ && *stop < start_));
    stopDefined_ = true;
    stop_ = *stop;
    stopCookie_ = cookie;
    sendExtra_ = sendExtra != FALSE;
    extraSent_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamControl::GetInfo(AM_STREAM_INFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    SectionLock lock(lock_);
    *info = AM_STREAM_INFO{};
    if (startDefined_) {
        info->tStart = start_;
        info->dwStartCookie = startCookie_;
        info->dwFlags |= AM_STREAM_INFO_START_DEFINED;
    }
    if (stopDefined_) {
        info->tStop = stop_;
        info->dwStopCookie = stopCookie_;
        info->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
        if (sendExtra_) info->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    }
    if (discarding_) info->dwFlags |= AM_STREAM_INFO_DISCARDING;
    return S_OK;
}

StreamControl::Verdict StreamControl::Judge(REFERENCE_TIME start, REFERENCE_TIME end) {
    SectionLock lock(lock_);
    Verdict verdict;
    bool startedNow = false;
    if (startDefined_) {
        if (end > start_) {
            startedNow = true;
            startDefined_ = false;
            discarding_ = false;
            verdict.Started = startCookie_ != 0;
            verdict.StartCookie = startCookie_;
        } else {
            discarding_ = true;
        }
    }
    if (stopDefined_ && !discarding_) {
        // The sample that a start lets through is delivered even when it holds the stop.
        const bool past = !startedNow && start >= stop_;
        if (past && sendExtra_ && !extraSent_) {
            extraSent_ = true;
        } else if (past) {
            stopDefined_ = false;
            discarding_ = true;
            verdict.Stopped = stopCookie_ != 0;
            verdict.StopCookie = stopCookie_;
        }
    }
    verdict.Deliver = !discarding_;
    return verdict;
}
