// CStreamPinCore, an output pin that produces its own data on a worker thread.
//
// StateLock is the filter's FilterLock under its own name: one section.
//
// Overview of operation. The filter's Pause calls Active under StateLock: it commits
// the allocator, starts the worker and sends it RequestStartup (OnWorkerStart) and
// RequestPause, which the worker answers before it enters the delivery loop. Each
// delivery step takes an empty sample, lets the derived pin fill it and sends it
// downstream; between two steps the worker looks for a request without blocking. The
// filter's Stop calls Deactivate under StateLock: it decommits the allocator first, so
// a worker waiting for a free sample is released, then sends RequestStop (left pending
// by the delivery loop for the idle loop to answer) and RequestExit, and waits for the
// thread to end. The worker never takes StateLock.
#pragma once

#include "OutputPinCore.h"
#include "WorkerThread.h"

class CSourceFilterCore;

enum WorkerRequest : DWORD {
    RequestStartup = 0,
    RequestPause = 1,
    RequestRun = 2,
    RequestStop = 3,
    RequestExit = 4,
};

class CStreamPinCore : public CWorkerThread, public COutputPinCore {
public:
    // Joins the filter's pin array; status receives the outcome of that.
    CStreamPinCore(HRESULT* status, CSourceFilterCore* filter, const WCHAR* name);
    // Leaves the pin array; a worker still running is stopped first.
    ~CStreamPinCore() override;

    DWORD WorkerMain() override;
    // S_OK: deliver the sample; S_FALSE: end of stream; anything else: a failure. The
    // delivery loop owns the sample's reference.
    virtual HRESULT FillSample(IMediaSample* sample) = 0;
    virtual HRESULT OnWorkerStart();
    virtual HRESULT OnWorkerEnd();
    virtual HRESULT OnWorkerPlay();
    virtual HRESULT RunDeliveryLoop();
    // The pin's one media type.
    virtual HRESULT BuildMediaType(CMediaTypeRecord* type);

    // The filter's Pause and Stop call these with StateLock held (as FilterLock).
    HRESULT Active() override;
    HRESULT Deactivate() override;
    // These take StateLock: QueryAccept and the media type enumerator call them
    // without it, a connection with it.
    HRESULT TestMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT ProposeMediaType(LONG position, CMediaTypeRecord* type) override;

    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;

    CSourceFilterCore* const SourceFilter;

protected:
    // Ends a worker that is still recorded, without waiting forever: releases a wait
    // for a sample, then asks it to stop and exit. The most derived pin calls it first
    // in its destructor, while the worker's virtual operations are still its own.
    void EndWorker();
};
