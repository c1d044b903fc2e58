/*
 * Keeps the test's pins in a vector whose order is the index order that CountPins and PinAt
 * report. The filter owns the pins and deletes them itself, whatever their reference counts say.
 * The lookups and RemovePin hold FilterLock while they use the vector.
 */
#include "TestFilter.h"

#include <cwchar>

// {8F0A3B52-6E1D-4C7A-9B35-2D1E6F4A7C90}
const CLSID CLSID_HalcyraTestFilter = {0x8f0a3b52, 0x6e1d, 0x4c7a, {0x9b, 0x35, 0x2d, 0x1e, 0x6f, 0x4a, 0x7c, 0x90}};

TestFilter::TestFilter(IUnknown* outer) : CFilterCore(outer, Lock.get(), CLSID_HalcyraTestFilter) {}

TestFilter::~TestFilter() {
    // Runs before the members are destroyed, so the pins go while Lock and calls still exist.
    while (!pins.empty()) {
        delete pins.back();
        pins.pop_back();
    }
}

TestPin* TestFilter::AddPin(const WCHAR* name, PIN_DIRECTION direction) {
    pins.push_back(new TestPin(this, name, direction));
    return pins.back();
}

// index must name an existing pin; it is not checked here, and pointers to the deleted pin become
// invalid.
void TestFilter::RemovePin(LONG index) {
    SectionLock lock(FilterLock);
    delete pins[index];
    pins.erase(pins.begin() + index);
    ++PinVersion;
}

LONG TestFilter::CountPins() {
    SectionLock lock(FilterLock);
    return static_cast<LONG>(pins.size());
}

// The pointer comes without a reference, unlike the one from FindPin.
CPinCore* TestFilter::PinAt(LONG index) {
    SectionLock lock(FilterLock);
    return index >= 0 && static_cast<size_t>(index) < pins.size() ? pins[index] : nullptr;
}

HRESULT STDMETHODCALLTYPE TestFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    if (id == nullptr) return E_POINTER;
    SectionLock lock(FilterLock);
    for (TestPin* candidate : pins) {
        if (candidate->PinName && std::wcscmp(candidate->PinName.get(), id) == 0) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}
