#include "CaptureDeviceGraph.h"

#include "CaptureDeviceRegistration.h"
#include "CaptureFixture.h"

void CaptureDeviceGraphTest::SetUp() {
    UseCounterSignal();
    objectsBefore = ActiveObjectCount;
    HRESULT status = S_OK;
    CRefObject* object = CreateCaptureDevice(nullptr, &status);
    ASSERT_EQ(status, S_OK);
    ASSERT_NE(object, nullptr);
    filter = static_cast<CCaptureDeviceFilter*>(object);
    Filter()->AddRef();
    pin = static_cast<CCaptureDeviceStream*>(filter->StreamPins[0]);
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);

    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void()),
              S_OK);
    ASSERT_EQ(graph.query(IID_IMediaControl, &control), S_OK);
    ASSERT_EQ(graph.query(IID_IMediaEventEx, &events), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               grabberFilter.put_void()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.put_void()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(Filter(), L"capture device"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter.get(), L"grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.get(), L"renderer"), S_OK);
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabberFilter.query(IID_ISampleGrabber, &grabber), S_OK);
    AM_MEDIA_TYPE anyPcm = {};
    anyPcm.majortype = MEDIATYPE_Audio;
    anyPcm.subtype = MEDIASUBTYPE_PCM;
    ASSERT_EQ(grabber->SetMediaType(&anyPcm), S_OK);
    ASSERT_EQ(grabber->SetBufferSamples(FALSE), S_OK);
    ASSERT_EQ(grabber->SetCallback(&grabbed, 0), S_OK);
}

void CaptureDeviceGraphTest::TearDown() {
    if (filter == nullptr) return;
    if (control) {
        EXPECT_EQ(control->Stop(), S_OK);
    }
    if (graph) {
        graph->RemoveFilter(renderer.get());
        graph->RemoveFilter(grabberFilter.get());
        graph->RemoveFilter(Filter());
    }
    events.reset();
    control.reset();
    renderer.reset();
    grabberFilter.reset();
    graph.reset();
    EXPECT_EQ(Filter()->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
}

void CaptureDeviceGraphTest::Connect(const AM_MEDIA_TYPE* type) {
    AM_MEDIA_TYPE* offered = nullptr;
    if (type == nullptr) {
        ASSERT_EQ(pin->GetFormat(&offered), S_OK);
        type = offered;
    }
    const HRESULT connected = graph->ConnectDirect(Pin(), PinOf(grabberFilter.get(), PINDIR_INPUT).get(), type);
    DestroyMediaType(offered);
    ASSERT_EQ(connected, S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(grabberFilter.get(), PINDIR_OUTPUT).get(),
                                   PinOf(renderer.get(), PINDIR_INPUT).get(), nullptr), S_OK);
}

HRESULT CaptureDeviceGraphTest::Run() { return control->Run(); }

HRESULT CaptureDeviceGraphTest::Stop() { return control->Stop(); }

bool CaptureDeviceGraphTest::WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1, LONG_PTR* param2) {
    // The queue's handle is waited on: this runtime's GetEvent does not wait itself.
    OAEVENT handle = 0;
    if (FAILED(events->GetEventHandle(&handle))) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        long got = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        if (events->GetEvent(&got, &first, &second, 0) == S_OK) {
            events->FreeEventParams(got, first, second);
            if (got != code) continue;
            if (param1 != nullptr) *param1 = first;
            if (param2 != nullptr) *param2 = second;
            return true;
        }
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        WaitForSingleObject(reinterpret_cast<HANDLE>(handle), timeoutMs - spent);
    }
}

REFERENCE_TIME CaptureDeviceGraphTest::DeliveredDuration() const {
    UINT64 bytes = 0;
    for (const auto& sample : grabbed.samples) bytes += sample.bytes.size();
    const UINT64 byteRate = pin->Format.ByteRate;
    return byteRate == 0 ? 0 : static_cast<REFERENCE_TIME>(bytes * 10000000 / byteRate);
}
