/*
 * Builds and takes down a chain of source, sample grabber and null renderer. BuildGraph must come
 * first, as it creates the objects that the others use; ConnectToGrabber then links the pins,
 * Control gives the interface that runs the graph, and ReleaseGraph undoes it all. The grabber
 * reports to grabbed, whose AddRef and Release count nothing, so grabbed must outlive the
 * grabber's use of it.
 */
#include "GrabberGraph.h"

#include <gtest/gtest.h>

void GrabberGraph::BuildGraph(IBaseFilter* source) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               grabberFilter.put_void()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.put_void()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(source, L"capture"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter.get(), L"grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.get(), L"renderer"), S_OK);
    ASSERT_EQ(grabberFilter.query(IID_ISampleGrabber, &grabber), S_OK);
    // Major type and subtype alone are set, so that a PCM format of any rate, width or channel
    // count connects.
    AM_MEDIA_TYPE anyPcm = {};
    anyPcm.majortype = MEDIATYPE_Audio;
    anyPcm.subtype = MEDIASUBTYPE_PCM;
    ASSERT_EQ(grabber->SetMediaType(&anyPcm), S_OK);
    ASSERT_EQ(grabber->SetBufferSamples(FALSE), S_OK);
    ASSERT_EQ(grabber->SetOneShot(FALSE), S_OK);
    // 0 selects SampleCB; BufferCB is not implemented.
    ASSERT_EQ(grabber->SetCallback(&grabbed, 0), S_OK);
    grabberInput = PinOf(grabberFilter.get(), PINDIR_INPUT);
    ASSERT_TRUE(grabberInput);
}

void GrabberGraph::ReleaseGraph(IBaseFilter* source) {
    if (graph) {
        // Stopped first, so that the filters leave a graph that no longer streams.
        if (Control() != nullptr) control->Stop();
        graph->RemoveFilter(renderer.get());
        graph->RemoveFilter(grabberFilter.get());
        graph->RemoveFilter(source);
    }
    control.reset();
    grabberInput.reset();
    grabber.reset();
    renderer.reset();
    grabberFilter.reset();
    graph.reset();
}

void GrabberGraph::ConnectToGrabber(CHalcyraStream* pin, const AM_MEDIA_TYPE* type) {
    AM_MEDIA_TYPE* offered = nullptr;
    if (type == nullptr) {
        ASSERT_EQ(pin->GetFormat(&offered), S_OK);
        type = offered;
    }
    const HRESULT connected = graph->ConnectDirect(static_cast<IPin*>(pin), grabberInput.get(), type);
    // Freed before the assertion, which returns from the function on failure and would leak the
    // offered type.
    DestroyMediaType(offered);
    ASSERT_EQ(connected, S_OK);
    ComPtr<IPin> grabberOutput = PinOf(grabberFilter.get(), PINDIR_OUTPUT);
    ComPtr<IPin> rendererInput = PinOf(renderer.get(), PINDIR_INPUT);
    ASSERT_TRUE(grabberOutput && rendererInput);
    ASSERT_EQ(graph->ConnectDirect(grabberOutput.get(), rendererInput.get(), nullptr), S_OK);
}

IMediaControl* GrabberGraph::Control() {
    if (!control) {
        EXPECT_EQ(graph.query(IID_IMediaControl, &control), S_OK);
    }
    return control.get();
}
