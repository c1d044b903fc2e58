// What the tool needs from the device library VNIntrfc.dll beyond what the filter does
// with it: the list of its sources, its own PCM format setting (which must match the
// format the pin is given), and the overruns it counted. The filter opens the source
// itself, through IDeviceAttach.
//
// This is the one place that speaks to the library. Until it is connected to the
// library's interface, every operation answers E_NOTIMPL when the library is present
// and ERROR_MOD_NOT_FOUND when it is not; Explain turns both into what the user reads.
#pragma once

#include "PcmFormat.h"

#include <string>
#include <vector>

// The open values that IDeviceAttach::AttachDevice passes to the library.
namespace DeviceSource {
constexpr DWORD SystemDefault = 1;
constexpr DWORD TestSignal = 2;
constexpr DWORD WavReplay = 3;
constexpr DWORD ActiveDevice = 0x100;  // + n: the n-th active recording device
}  // namespace DeviceSource

struct DeviceSourceInfo {
    DWORD OpenValue = 0;
    std::wstring Name;
};

class DeviceLibrary {
public:
    DeviceLibrary();
    ~DeviceLibrary();
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    bool Present() const { return module_ != nullptr; }

    // The active recording devices, with their open values.
    HRESULT ListSources(std::vector<DeviceSourceInfo>* sources);
    // The PCM format the library's sources deliver, from its settings.
    HRESULT ReadFormat(PcmFormat* format);
    // Changes that setting; it takes effect for a source opened afterwards.
    HRESULT WriteFormat(const PcmFormat& format);
    // Overruns since the source was opened.
    HRESULT ReadOverrunCount(ULONGLONG* overruns);

    // A sentence on why an operation of this class failed.
    std::wstring Explain(HRESULT failure) const;

private:
    HRESULT Unavailable() const;

    HMODULE module_ = nullptr;
};
