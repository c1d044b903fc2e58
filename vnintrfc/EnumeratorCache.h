// The system's device enumerator, kept between a device's opens: making one reads the
// class's registration each time, about half a millisecond here, which every Pause of
// a capture would wait for. Used on the device's feed thread only, which stays in the
// multithreaded apartment for its life; the device lets the cache go before the thread.
#pragma once

#include "ComPtr.h"
#include "Results.h"

#include <mmdeviceapi.h>

class EnumeratorCache {
public:
    // The kept enumerator, or a new one (as CreateDeviceEnumerator answers) that is then kept.
    HRESULT Get(ComPtr<IMMDeviceEnumerator>* enumerator);
    // The next Get makes a new one: after a failed open, in case the system's audio
    // service went and came back.
    void Forget() { kept_.reset(); }

private:
    ComPtr<IMMDeviceEnumerator> kept_;
};

// From the cache where there is one, else a new enumerator.
HRESULT DeviceEnumerator(EnumeratorCache* cache, ComPtr<IMMDeviceEnumerator>* enumerator);

// open(enumerator) with DeviceEnumerator's enumerator; a failed open makes the cache forget it.
template <class Open>
HRESULT OpenWithEnumerator(EnumeratorCache* cache, Open open) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(DeviceEnumerator(cache, &enumerator));
    const HRESULT opened = open(enumerator.get());
    if (FAILED(opened) && cache != nullptr) cache->Forget();
    return opened;
}
