// IAMResourceControl of the capture-device filter: a host that reserves the device
// keeps it open across Stop and Pause, so that a start costs no open, until every
// reservation is released. Reservations are counted: each Reserve that succeeds needs
// one release. The first opens the device at once, in the pin's current source and
// format; a source or format changed while reserved is opened at the next start.
#pragma once

#include "MediaGraphHost.h"

class CCaptureDeviceStream;

class DeviceReservation : public IAMResourceControl {
public:
    // AMRESCTL_RESERVEFLAGS_RESERVE: S_OK, or VFW_E_NO_CAPTURE_HARDWARE when the first
    // reservation cannot open the device (nothing is counted then).
    // AMRESCTL_RESERVEFLAGS_UNRESERVE: S_OK for the last release, which closes a device
    // that is not streaming; S_FALSE while other reservations keep it; E_UNEXPECTED with
    // none. E_INVALIDARG for other flags or a reserved pointer that is not null.
    HRESULT STDMETHODCALLTYPE Reserve(DWORD flags, PVOID reserved) override;

protected:
    // The filter's pin, there whenever the filter is handed out.
    virtual CCaptureDeviceStream* CapturePin() = 0;
};
