/*
 * Makes the enumerator at the first request and hands out that one until Forget; callers without a
 * cache get a new one.
 */
#include "EnumeratorCache.h"

#include "WasapiEndpoint.h"

HRESULT EnumeratorCache::Get(ComPtr<IMMDeviceEnumerator>* enumerator) {
    if (!kept_) RETURN_IF_FAILED(CreateDeviceEnumerator(&kept_));
    *enumerator = kept_;
    return S_OK;
}

HRESULT DeviceEnumerator(EnumeratorCache* cache, ComPtr<IMMDeviceEnumerator>* enumerator) {
    return cache != nullptr ? cache->Get(enumerator) : CreateDeviceEnumerator(enumerator);
}
