// The capture-device class in the platform's filter graph, on the platform's clock:
// its pin connected to the platform's sample grabber, which passes the samples on to
// the platform's null renderer; the graph's events read as a host reads them. The
// module's object count is checked at the end.
#pragma once

#include "CaptureDeviceFilter.h"
#include "CaptureDeviceStream.h"
#include "GrabbedSamples.h"

#include <gtest/gtest.h>

class CaptureDeviceGraphTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(filter); }
    IPin* Pin() { return static_cast<IPin*>(pin); }
    // Connects the pin to the grabber, in the type given or the one the pin offers.
    void Connect(const AM_MEDIA_TYPE* type = nullptr);
    HRESULT Run();
    HRESULT Stop();
    // The next event of that code within the time, its parameters kept; other events
    // are passed over.
    bool WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr, LONG_PTR* param2 = nullptr);
    // The delivered audio, in 100 ns units of the connected format.
    REFERENCE_TIME DeliveredDuration() const;

    LONG objectsBefore = 0;
    CCaptureDeviceFilter* filter = nullptr;
    CCaptureDeviceStream* pin = nullptr;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<IBaseFilter> renderer;
    GrabbedSamples grabbed;
};

// The interface of the filter or its pin, or a failure.
template <class T>
ComPtr<T> InterfaceOf(IUnknown* object, REFIID iid) {
    ComPtr<T> itf;
    EXPECT_EQ(object->QueryInterface(iid, itf.put_void()), S_OK);
    return itf;
}
