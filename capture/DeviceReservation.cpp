#include "DeviceReservation.h"

#include "CaptureDeviceStream.h"
#include "Results.h"
#include "SourceFilterCore.h"

HRESULT STDMETHODCALLTYPE DeviceReservation::Reserve(DWORD flags, PVOID reserved) {
    RETURN_HR_IF(E_INVALIDARG, reserved != nullptr);
    SectionLock lock(pin_.SourceFilter->StateLock);
    switch (flags) {
    case AMRESCTL_RESERVEFLAGS_RESERVE:
        if (reservations_ == 0 && !pin_.Streaming) RETURN_IF_FAILED(pin_.OpenDevice());
        ++reservations_;
        return S_OK;
    case AMRESCTL_RESERVEFLAGS_UNRESERVE:
        RETURN_HR_IF(E_UNEXPECTED, reservations_ == 0);
        if (--reservations_ != 0) return S_FALSE;
        if (!pin_.Streaming) pin_.CloseDevice();
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}
