// The filter that a run measures, from one of two places:
// - Module: halcyra.ax as a host loads it (the registered server, else the file beside
//   this program): the product as it ships.
// - Linked: the same capture and module code linked into this program and created
//   through its own DllGetClassObject. A run uses it when it must see into the pin: the
//   position of the pin's device, or whether the pin's worker waits in the device.
// A run that asks for the module gets the linked filter when no module can be loaded,
// and its description says so.
#pragma once

#include "ComPtr.h"
#include "FilterLoader.h"
#include "HalcyraControl.h"
#include "MediaGraphHost.h"

#include <string>

class CHalcyraStream;

enum class FilterOrigin { Module, Linked };

class FilterUnderTest {
public:
    FilterUnderTest() = default;
    FilterUnderTest(const FilterUnderTest&) = delete;
    FilterUnderTest& operator=(const FilterUnderTest&) = delete;

    // The module, if it was loaded, stays loaded until this object is destroyed, which
    // must be after the filter is released. A class other than the capture filter's is
    // always the linked one.
    HRESULT Create(FilterOrigin origin, ComPtr<IBaseFilter>* filter, REFCLSID classId = CLSID_OsprelFilter);

    // The linked filter's capture pin; null for the module's.
    CHalcyraStream* LinkedPin() const { return pin_; }
    const std::string& Description() const { return description_; }

private:
    HRESULT CreateLinked(REFCLSID classId, ComPtr<IBaseFilter>* filter);

    FilterLoader loader_;
    CHalcyraStream* pin_ = nullptr;
    std::string description_;
};

// Text for the summary and the JSON objects: UTF-16 to UTF-8.
std::string Utf8(const std::wstring& text);
