/*
 * Keeps a filter's stream pins in one array and turns their positions into identifiers and back.
 * Pins enter through AttachPin while they are built and leave through DetachPin while they are
 * destroyed. QueryPinId and FindPin mirror each other: the first adds one to the position, the
 * second subtracts it again.
 */
#include "SourceFilterCore.h"

#include "Results.h"
#include "StreamPinCore.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Units of the decimal text of value with its terminator.
int DecimalTextUnits(LONG value) {
    // wsprintfA returns the length without the terminator, so 12 gives 2 + 1 = 3.
    char text[32];
    return wsprintfA(text, "%d", value) + 1;
}

// The identifier buffer holds four units at least, as hosts may expect.
constexpr int kMinimumIdUnits = 4;

}  // namespace

void DecimalToWide(LONG value, WCHAR* buffer, int bufferUnits) {
    char text[32];
    wsprintfA(text, "%d", value);
    MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, bufferUnits);
}

CSourceFilterCore::CSourceFilterCore(IUnknown* outer, REFCLSID classId)
    : CFilterCore(outer, StateLock.get(), classId) {}

// Each deleted pin takes itself out through DetachPin, which lowers StreamPinCount and so ends the
// loop; the last one also frees the array and leaves null.
CSourceFilterCore::~CSourceFilterCore() {
    while (StreamPinCount != 0) delete StreamPins[StreamPinCount - 1];
    // A reserved array that no pin ever replaced.
    delete[] StreamPins;
}

HRESULT CSourceFilterCore::ReservePinArray(LONG entries) {
    // Must run before the first pin joins: existing entries are not carried over, while
    // StreamPinCount would still count them.
    auto* array = new (std::nothrow) CStreamPinCore*[entries]();
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, array);
    delete[] StreamPins;
    StreamPins = array;
    return S_OK;
}

HRESULT CSourceFilterCore::AttachPin(CStreamPinCore* pin) {
    SectionLock lock(StateLock);
    auto* array = new (std::nothrow) CStreamPinCore*[StreamPinCount + 1];
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, array);
    for (LONG i = 0; i < StreamPinCount; ++i) array[i] = StreamPins[i];
    array[StreamPinCount] = pin;
    delete[] StreamPins;
    StreamPins = array;
    ++StreamPinCount;
    return S_OK;
}

HRESULT CSourceFilterCore::DetachPin(CStreamPinCore* pin) {
    LONG position = 0;
    while (position < StreamPinCount && StreamPins[position] != pin) ++position;
    if (position == StreamPinCount) return S_FALSE;
    if (StreamPinCount == 1) {
        delete[] StreamPins;
        StreamPins = nullptr;
        StreamPinCount = 0;
        return S_OK;
    }
    // Closing the gap renumbers the pins behind it: when pin 2 of 3 leaves, pin 3 becomes pin 2.
    for (LONG i = position + 1; i < StreamPinCount; ++i) StreamPins[i - 1] = StreamPins[i];
    --StreamPinCount;
    return S_OK;
}

LONG CSourceFilterCore::CountPins() {
    SectionLock lock(StateLock);
    return StreamPinCount;
}

CPinCore* CSourceFilterCore::PinAt(LONG index) {
    SectionLock lock(StateLock);
    if (index < 0 || index >= StreamPinCount) return nullptr;
    return StreamPins[index];
}

LONG CSourceFilterCore::IndexOfPin(IPin* pin) {
    for (LONG i = 0; i < StreamPinCount; ++i) {
        if (static_cast<IPin*>(StreamPins[i]) == pin) return i;
    }
    return -1;
}

HRESULT STDMETHODCALLTYPE CSourceFilterCore::FindPin(LPCWSTR id, IPin** pin) {
    RETURN_HR_IF_NULL(E_POINTER, pin);
    // _wtoi gives 0 for text without a number; that becomes index -1, which PinAt answers with
    // null.
    CPinCore* found = id != nullptr ? PinAt(_wtoi(id) - 1) : nullptr;
    *pin = found;
    RETURN_HR_IF_NULL(VFW_E_NOT_FOUND, found);
    found->AddRef();
    return S_OK;
}

HRESULT CSourceFilterCore::QueryPinId(IPin* pin, LPWSTR* id) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    // A pin that is not found gives -1 + 1 = 0. For number 7 the buffer gets four units, for 1000
    // five.
    const LONG number = IndexOfPin(pin) + 1;
    RETURN_HR_IF(VFW_E_NOT_FOUND, number < 1);
    // Room for every identifier, also beyond three digits.
    const int units = std::max(DecimalTextUnits(number), kMinimumIdUnits);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(units * sizeof(WCHAR)));
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, *id);
    DecimalToWide(number, *id, units);
    return S_OK;
}
