/*
 * Counts reservations under the filter's StateLock and opens or closes the pin's device only when
 * the count leaves or reaches zero while the pin is not streaming.
 */
#include "DeviceReservation.h"

#include "CaptureDeviceStream.h"
#include "Results.h"
#include "SourceFilterCore.h"

HRESULT STDMETHODCALLTYPE DeviceReservation::Reserve(DWORD flags, PVOID reserved) {
    RETURN_HR_IF(E_INVALIDARG, reserved != nullptr);
    SectionLock lock(CapturePin()->SourceFilter->StateLock);
    switch (flags) {
    case AMRESCTL_RESERVEFLAGS_RESERVE:
        // Opened before counting, so a failed open leaves Reservations at 0.
        if (CapturePin()->Reservations == 0 && !CapturePin()->Streaming) RETURN_IF_FAILED(CapturePin()->OpenDevice());
        ++CapturePin()->Reservations;
        return S_OK;
    case AMRESCTL_RESERVEFLAGS_UNRESERVE:
        RETURN_HR_IF(E_UNEXPECTED, CapturePin()->Reservations == 0);
        // From 2, one release gives S_FALSE.
        if (--CapturePin()->Reservations != 0) return S_FALSE;
        if (!CapturePin()->Streaming) CapturePin()->CloseDevice();
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}
