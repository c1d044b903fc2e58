// CSourceFilterCore, the base of a filter whose pins are all stream pins. It owns the
// StateLock that the filter and every pin share, keeps the pins in an array that they
// join and leave themselves, and gives each pin its identifier: its position plus one,
// in decimal.
//
// AttachPin, CountPins and PinAt take StateLock; DetachPin, IndexOfPin, FindPin and
// QueryId do not, because the pin set changes only while the filter is built and
// destroyed, when no other thread uses it.
#pragma once

#include "FilterCore.h"
#include "Handles.h"

class CStreamPinCore;

class CSourceFilterCore : public CFilterCore {
public:
    CSourceFilterCore(IUnknown* outer, REFCLSID classId);
    // Deletes the pins from the last to the first.
    ~CSourceFilterCore() override;

    LONG CountPins() override;
    CPinCore* PinAt(LONG index) override;

    // E_OUTOFMEMORY when the array cannot grow; nothing changes then.
    HRESULT AttachPin(CStreamPinCore* pin);
    // S_FALSE when the pin is not in the array.
    HRESULT DetachPin(CStreamPinCore* pin);
    // The position of the stream pin whose IPin is that very pointer, or -1.
    LONG IndexOfPin(IPin* pin);

    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;

    // The identifier text of the pin's IPin, as QueryId hands it out.
    HRESULT QueryPinId(IPin* pin, LPWSTR* id);

    LONG StreamPinCount = 0;
    CStreamPinCore** StreamPins = nullptr;
    // The one section of the filter and its pins: CFilterCore and every pin hold a
    // pointer to it as their FilterLock. Taking one name and then the other is taking
    // it again, never a second lock.
    CriticalSection StateLock;

protected:
    // Installs an array of the given size for a derived filter that reserves room
    // before its pins join; AttachPin replaces it.
    HRESULT ReservePinArray(LONG entries);
};

// Writes the signed decimal text of value, terminator included, into buffer.
void DecimalToWide(LONG value, WCHAR* buffer, int bufferUnits);
