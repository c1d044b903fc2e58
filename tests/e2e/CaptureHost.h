// What an ordinary DirectShow program does with an audio capture device, through the
// platform's interfaces only: it lists the audio capture category with the system
// device enumerator, binds an instance's moniker, renders the capture pin with the
// capture graph builder into the platform's sample grabber and null renderer, runs the
// graph and looks at the samples. Also the tone analysis of what arrived.
#pragma once

#include "ComPtr.h"

#include <dshow.h>
#include <mmdeviceapi.h>
#include <qedit.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// {95D87A61-AC56-4DE9-A3ED-DB4715D5E504}, "Varnock Halcyra Capture Device".
extern const CLSID kCaptureDeviceClass;

struct CategoryInstance {
    std::wstring FriendlyName;
    CLSID ClassId = GUID_NULL;
    ComPtr<IMoniker> Moniker;
};

// Every instance of the audio capture category, in the enumerator's order.
std::vector<CategoryInstance> AudioCaptureInstances();
// Those of the capture-device class.
std::vector<CategoryInstance> CaptureDeviceInstances();
// The friendly names of the system's active capture (or render) endpoints (the
// MMDevice API).
std::vector<std::wstring> ActiveEndpointNames(EDataFlow flow = eCapture);

struct GrabbedSample {
    std::vector<BYTE> Bytes;
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME End = 0;
};

// The sample grabber's callback: keeps every sample.
class SampleCollector final : public ISampleGrabberCB {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE BufferCB(double time, BYTE* buffer, LONG length) override;

    std::vector<GrabbedSample> Take();
    size_t ByteCount();

private:
    std::mutex lock_;
    std::vector<GrabbedSample> samples_;
    size_t bytes_ = 0;
};

class CaptureGraph {
public:
    // The filter in a new graph with the capture graph builder, a sample grabber and a
    // null renderer; nothing is connected yet.
    HRESULT Build(IBaseFilter* capture, const wchar_t* name);
    // RenderStream with the capture category into the grabber and the renderer.
    HRESULT Render();
    HRESULT Run();
    HRESULT Stop();
    // Waits until that many bytes arrived since the last Take; false on the hang guard.
    bool WaitForBytes(size_t bytes);
    // The type the grabber was connected with.
    HRESULT ConnectedType(AM_MEDIA_TYPE* type);
    ~CaptureGraph();

    ComPtr<IGraphBuilder> Graph;
    ComPtr<ICaptureGraphBuilder2> Builder;
    ComPtr<IBaseFilter> Capture;
    ComPtr<IBaseFilter> Grabber;
    ComPtr<IBaseFilter> Renderer;
    ComPtr<IMediaControl> Control;
    SampleCollector Collector;
};

struct GraphEvent {
    long Code = 0;
    LONG_PTR First = 0;
    LONG_PTR Second = 0;
};

// The graph's next event for which wanted is true, each event taken before it (itself
// included) appended to taken when given; none after the time-out.
std::optional<GraphEvent> NextGraphEvent(IMediaEventEx* events, const std::function<bool(const GraphEvent&)>& wanted,
                                         DWORD timeoutMs, std::vector<GraphEvent>* taken = nullptr);

// The samples of one channel, as values from -1 to 1 (8-bit samples are unsigned).
std::vector<double> ChannelValues(const std::vector<BYTE>& bytes, WORD channels, WORD bits, WORD channel);
// The share of the values' power at the frequency (1 for a pure tone) and their peak.
struct ToneMeasure {
    double Share = 0;
    double Peak = 0;
};
ToneMeasure MeasureTone(const std::vector<double>& values, double sampleRate, double frequency);
