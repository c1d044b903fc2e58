// The graph that every run measures: the capture filter with the device library's test
// signal attached, connected straight to the tool's sink in count-only mode, whose
// observer sees every sample. The graph's IMediaControl drives it, as a host's would.
#pragma once

#include "CaptureSink.h"
#include "ComPtr.h"
#include "FilterUnderTest.h"
#include "TestSignalSettings.h"
#include "VNIntrfc.h"

#include <string>

struct RigSetup {
    FilterOrigin Origin = FilterOrigin::Module;
    TestSignalSettings Signal;
    SampleObserver* Observer = nullptr;
    // A graph to build in, which outlives the rig; null: a graph of the rig's own.
    IGraphBuilder* Graph = nullptr;
    // The source the rig attaches; with 0 it attaches none and only enables capture.
    DWORD OpenValue = VN_SOURCE_TEST_SIGNAL;
    // The capture-device class (linked) in place of the capture filter. Its pin makes
    // its device at the first Pause, so the rig pauses and stops it once when built.
    bool CaptureDeviceClass = false;
    // A buffer suggested through IAMBufferNegotiation before connecting; 0: none.
    UINT32 SuggestedBufferMs = 0;
};

class CaptureRig {
public:
    CaptureRig() = default;
    // Stops the graph, takes the filter and the sink out of it, releases them and the
    // graph, and last the module.
    ~CaptureRig();
    CaptureRig(const CaptureRig&) = delete;
    CaptureRig& operator=(const CaptureRig&) = delete;

    // On failure, step names what failed.
    HRESULT Build(const RigSetup& setup, std::string* step);

    IMediaControl* Control() const { return control_.get(); }
    IBaseFilter* Filter() const { return filter_.get(); }
    CaptureSinkPin& Sink() { return sink_->Input(); }
    IBaseFilter* SinkFilter() const { return sink_.get(); }
    // The allocator the filter agreed with the sink.
    const ALLOCATOR_PROPERTIES& Properties() const { return properties_; }
    const std::string& FilterDescription() const { return source_.Description(); }
    // Linked filter only, else null.
    CHalcyraStream* LinkedPin() const { return source_.LinkedPin(); }
    IRecordingDevice* LinkedDevice() const;

private:
    HRESULT OutputPin(ComPtr<IPin>* output) const;
    // The linked pin's device is open: it is while the filter is paused, when it opened.
    bool DeviceOpened() const;
    HRESULT Connect();

    FilterUnderTest source_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<CaptureSink> sink_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ALLOCATOR_PROPERTIES properties_ = {};
};
