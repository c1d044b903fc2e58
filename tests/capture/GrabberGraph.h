// The platform's filter graph with the platform's sample grabber as a test's sink: a
// capture filter's pin connected to the grabber, which passes the samples on to the
// platform's null renderer; what the grabber shows its callback; the pins of a
// platform filter.
#pragma once

#include "ComPtr.h"
#include "Event.h"
#include "Handles.h"
#include "HalcyraStream.h"
#include "TestSinkPin.h"

#include <qedit.h>

#include <atomic>
#include <vector>

EXTERN_C const CLSID CLSID_SampleGrabber;
EXTERN_C const CLSID CLSID_NullRenderer;

// The filter's first pin of that direction.
inline ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put()))) return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) return pin;
    }
    return {};
}

// Records what the sample grabber shows it: every sample's bytes and times.
class GrabbedSamples : public ISampleGrabberCB {
public:
    GrabbedSamples() : arrived_(NewEvent(EventReset::Automatic)) {}

    std::vector<TestSinkPin::Received> samples;
    std::atomic<int> count{0};

    bool WaitFor(int wanted, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        while (count < wanted) {
            if (GetTickCount() - start > timeoutMs) return false;
            WaitForSingleObject(arrived_.get(), 100);
        }
        return true;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_ISampleGrabberCB) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        TestSinkPin::Received record;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        record.bytes.assign(data, data + sample->GetActualDataLength());
        record.timeResult = sample->GetTime(&record.start, &record.end);
        samples.push_back(std::move(record));
        ++count;
        SetEvent(arrived_.get());
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

private:
    UniqueHandle arrived_;
};

class GrabberGraph {
public:
    // The graph with the source, the grabber (any PCM) and the renderer in it.
    void BuildGraph(IBaseFilter* source);
    // Stops the graph, takes the filters out and lets everything go.
    void ReleaseGraph(IBaseFilter* source);
    // The pin connected to the grabber in the type given, or the one it offers, and the
    // grabber to the renderer.
    void ConnectToGrabber(CHalcyraStream* pin, const AM_MEDIA_TYPE* type = nullptr);
    IMediaControl* Control();

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<IBaseFilter> renderer;
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IPin> grabberInput;
    ComPtr<IMediaControl> control;
    GrabbedSamples grabbed;
};
