#include "CaptureRig.h"

#include "HalcyraControl.h"
#include "HalcyraStream.h"
#include "PcmFormat.h"
#include "Results.h"

// Records the step before it runs, so that a failure names it.
#define RIG_STEP(name, expr)    \
    do {                        \
        *step = (name);         \
        RETURN_IF_FAILED(expr); \
    } while (0)

CaptureRig::~CaptureRig() {
    if (control_) control_->Stop();
    control_.reset();
    if (graph_) {
        if (sink_) graph_->RemoveFilter(sink_.get());
        if (filter_) graph_->RemoveFilter(filter_.get());
    }
    graph_.reset();
    sink_.reset();
    filter_.reset();
}

HRESULT CaptureRig::Build(const RigSetup& setup, std::string* step) {
    const TestSignalSettings& signal = setup.Signal;
    ApplyTestSignalSettings(signal);
    RIG_STEP("creating the filter", source_.Create(setup.Origin, &filter_,
                                                   setup.CaptureDeviceClass ? CLSID_HalcyraCaptureDevice
                                                                            : CLSID_OsprelFilter));
    if (setup.Graph != nullptr) {
        graph_ = ComPtr<IGraphBuilder>(setup.Graph);
    } else {
        RIG_STEP("creating the graph", CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IGraphBuilder, graph_.put_void()));
    }
    RIG_STEP("adding the filter", graph_->AddFilter(filter_.get(), L"Varnock Halcyra Filter"));
    RIG_STEP("creating the sink", CaptureSink::Create(sink_.put()));
    RIG_STEP("setting the sink to count", sink_->Input().CountOnly(setup.Observer));
    RIG_STEP("adding the sink", graph_->AddFilter(sink_.get(), L"Counting Sink"));

    if (setup.OpenValue != 0) {
        ComPtr<IDeviceAttach> attach;
        RIG_STEP("asking for IDeviceAttach", filter_.query(IID_IDeviceAttach, &attach));
        RIG_STEP("attaching the device", attach->AttachDevice(setup.OpenValue));
    }
    ComPtr<ICaptureEnable> enable;
    RIG_STEP("asking for ICaptureEnable", filter_.query(IID_ICaptureEnable, &enable));
    RIG_STEP("enabling capture", enable->EnableCapture(1));
    CMediaTypeRecord type;
    RIG_STEP("building the media type", BuildPcmMediaType(signal.SampleRate, signal.Channels, signal.BitsPerSample, &type));
    ComPtr<IAMStreamConfig> config;
    RIG_STEP("asking for IAMStreamConfig", filter_.query(IID_IAMStreamConfig, &config));
    RIG_STEP("setting the format", config->SetFormat(&type));
    if (setup.SuggestedBufferMs != 0) {
        ComPtr<IPin> output;
        RIG_STEP("finding the output pin", OutputPin(&output));
        ComPtr<IAMBufferNegotiation> negotiation;
        RIG_STEP("asking for IAMBufferNegotiation", output.query(IID_IAMBufferNegotiation, &negotiation));
        const LONG frames = static_cast<LONG>(static_cast<UINT64>(signal.SampleRate) * setup.SuggestedBufferMs / 1000);
        ALLOCATOR_PROPERTIES suggestion = {-1, frames * static_cast<LONG>(signal.FrameBytes()), -1, -1};
        RIG_STEP("suggesting the buffer size", negotiation->SuggestAllocatorProperties(&suggestion));
    }
    RIG_STEP("connecting the filter to the sink", Connect());
    RIG_STEP("asking for IMediaControl", graph_.query(IID_IMediaControl, &control_));
    if (setup.CaptureDeviceClass) {
        RIG_STEP("pausing once to make the device", control_->Pause());
        // A device that does not open fails no Pause: its stream only ends.
        RIG_STEP("opening the device", DeviceOpened() ? S_OK : VFW_E_NO_CAPTURE_HARDWARE);
        RIG_STEP("stopping after the first pause", control_->Stop());
    }
    return S_OK;
}

HRESULT CaptureRig::OutputPin(ComPtr<IPin>* output) const {
    ComPtr<IEnumPins> pins;
    RETURN_IF_FAILED(filter_->EnumPins(pins.put()));
    RETURN_HR_IF(VFW_E_NOT_FOUND, pins->Next(1, output->put(), nullptr) != S_OK);
    return S_OK;
}

HRESULT CaptureRig::Connect() {
    ComPtr<IPin> output;
    RETURN_IF_FAILED(OutputPin(&output));
    RETURN_IF_FAILED(graph_->ConnectDirect(output.get(), &sink_->Input(), nullptr));
    // The capture-device class says what its own allocator agreed.
    ComPtr<IAMBufferNegotiation> negotiation;
    if (SUCCEEDED(output.query(IID_IAMBufferNegotiation, &negotiation))) {
        return negotiation->GetAllocatorProperties(&properties_);
    }
    // The capture filter takes the allocator that the sink offers when it can size it,
    // and the sink offers the same one every time.
    ComPtr<IMemAllocator> allocator;
    RETURN_IF_FAILED(sink_->Input().GetAllocator(allocator.put()));
    return allocator->GetProperties(&properties_);
}

bool CaptureRig::DeviceOpened() const {
    IRecordingDevice* device = LinkedDevice();
    UINT32 state = VN_STATE_CLOSED;
    return device != nullptr && SUCCEEDED(device->GetState(&state)) && state != VN_STATE_CLOSED;
}

IRecordingDevice* CaptureRig::LinkedDevice() const {
    CHalcyraStream* pin = source_.LinkedPin();
    return pin != nullptr ? pin->Device.get() : nullptr;
}
