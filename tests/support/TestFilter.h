// A filter on CFilterCore with pins that the test adds (TestPin), kept in order and
// deleted with the filter from the last to the first. It owns the critical section
// that it and its pins share, and collects its pins' calls in order.
#pragma once

#include "FilterCore.h"
#include "Handles.h"
#include "TestPin.h"

#include <string>
#include <vector>

// The class identifier the test filter reports.
extern const CLSID CLSID_HalcyraTestFilter;

class TestFilter : public CFilterCore {
public:
    // Created with no reference, as a class factory creates; the test takes the first.
    explicit TestFilter(IUnknown* outer = nullptr);
    ~TestFilter() override;

    TestPin* AddPin(const WCHAR* name, PIN_DIRECTION direction);
    // Deletes the pin and moves PinVersion on, as a filter whose pin set changes must.
    void RemovePin(LONG index);

    LONG CountPins() override;
    CPinCore* PinAt(LONG index) override;
    // Finds a pin by its name.
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;

    LONG References() const { return RefCount; }
    IUnknown* OwnerUnknown() const { return Owner; }

    // Declared before the pins, which keep a pointer to it.
    CriticalSection Lock;
    std::vector<TestPin*> pins;
    std::vector<std::wstring> calls;
};
