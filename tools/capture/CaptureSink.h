// The tool's own sink filter: one input pin (CaptureSinkPin) that writes uncompressed
// PCM to a WAV file. It is a renderer to the graph (IAMFilterMiscFlags), so the graph
// counts the EC_COMPLETE that the pin posts at the end of the stream. It runs on no
// clock: samples are written as they arrive, in paused and running alike.
#pragma once

#include "CaptureSinkPin.h"
#include "ComObject.h"
#include "ObjectCore.h"

#include <atomic>
#include <string>

// {F9269C03-BF2D-401C-9D09-859427BE0A98}, reported by GetClassID; not registered.
extern const CLSID CLSID_HalcyraCaptureSink;

class CaptureSink final : public ComObject<IBaseFilter, IAMFilterMiscFlags>, public CCountedObject {
public:
    // A new sink with one reference, owned by the caller.
    static HRESULT Create(CaptureSink** sink);

    CaptureSinkPin& Input() { return pin_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

    // IPersist, IMediaFilter
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;

    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

private:
    friend class CaptureSinkPin;

    CaptureSink();
    ~CaptureSink() override = default;

    HRESULT ChangeState(FILTER_STATE state);
    // Post to the graph's event sink, if the filter is in a graph.
    void PostComplete();
    void PostErrorAbort(HRESULT failure);

    CriticalSection stateLock_;
    FILTER_STATE state_ = State_Stopped;
    ComPtr<IReferenceClock> clock_;
    // Held without a reference: the graph holds the filter.
    IFilterGraph* graph_ = nullptr;
    std::atomic<IMediaEventSink*> eventSink_{nullptr};
    std::wstring name_;
    CaptureSinkPin pin_;
};
