// The capture-device class in the platform's filter graph, on the platform's clock
// (GrabberGraph), with the counter signal as its source; the graph's events read as a
// host reads them. The module's object count is checked at the end.
#pragma once

#include "CaptureDeviceFilter.h"
#include "CaptureDeviceStream.h"
#include "GrabberGraph.h"

#include <gtest/gtest.h>

class CaptureDeviceGraphTest : public testing::Test, public GrabberGraph {
protected:
    void SetUp() override;
    void TearDown() override;

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(filter); }
    IPin* Pin() { return static_cast<IPin*>(pin); }
    void Connect(const AM_MEDIA_TYPE* type = nullptr) { ConnectToGrabber(pin, type); }
    HRESULT Run() { return control->Run(); }
    HRESULT Stop() { return control->Stop(); }
    // The next event of that code within the time, its parameters kept; other events
    // are passed over.
    bool WaitForEvent(long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr, LONG_PTR* param2 = nullptr);
    // The delivered audio, in 100 ns units of the connected format.
    REFERENCE_TIME DeliveredDuration() const;

    LONG objectsBefore = 0;
    CCaptureDeviceFilter* filter = nullptr;
    CCaptureDeviceStream* pin = nullptr;
    ComPtr<IMediaEventEx> events;
};

// The interface of the filter or its pin, or a failure.
template <class T>
ComPtr<T> InterfaceOf(IUnknown* object, REFIID iid) {
    ComPtr<T> itf;
    EXPECT_EQ(object->QueryInterface(iid, itf.put_void()), S_OK);
    return itf;
}

// A test of one interface, as tested: the filter's, or with OnPin its pin's.
template <class T, const IID& Iid, bool OnPin>
class CaptureDeviceInterfaceTest : public CaptureDeviceGraphTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CaptureDeviceGraphTest::SetUp());
        tested = InterfaceOf<T>(OnPin ? static_cast<IUnknown*>(Pin()) : static_cast<IUnknown*>(Filter()), Iid);
        ASSERT_TRUE(tested);
    }
    void TearDown() override {
        tested.reset();
        CaptureDeviceGraphTest::TearDown();
    }
    ComPtr<T> tested;
};
