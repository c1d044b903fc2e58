// What the tool needs from the device library VNIntrfc.dll beyond what the filter does
// with it: the list of its sources, its PCM format setting (which must match the
// format the pin is given), and the overruns it counted. The filter opens the source
// itself, through IDeviceAttach, with the copy of the library beside its own module;
// the tool loads that same copy, so that both see one set of counters.
//
// The format setting is the library's environment variable of this process: the
// filter's copy of the library reads it when the pin opens the device.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "PcmFormat.h"

#include <string>
#include <vector>

// The open values that IDeviceAttach::AttachDevice passes to the library.
namespace DeviceSource {
constexpr DWORD SystemDefault = 1;
constexpr DWORD TestSignal = 2;
constexpr DWORD WavReplay = 3;
constexpr DWORD ActiveDevice = 0x100;      // + n: active recording device n, from 0
constexpr DWORD LastActiveDevice = 0x1FF;
}  // namespace DeviceSource

struct IRecordingDevice;

struct DeviceSourceInfo {
    DWORD OpenValue = 0;
    std::wstring Name;
};

struct DeviceOverruns {
    ULONGLONG Overruns = 0;    // writes into the library's buffer that had to drop frames
    ULONGLONG FramesLost = 0;
};

class DeviceLibrary {
public:
    DeviceLibrary() = default;
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    // Loads VNIntrfc.dll from that folder (with its trailing backslash); once only.
    void Load(const std::wstring& folder);
    bool Present() const { return static_cast<bool>(module_); }
    const std::wstring& Path() const { return path_; }

    // Every source the library offers, the built-in ones first.
    HRESULT ListSources(std::vector<DeviceSourceInfo>* sources);
    // The PCM format the library's sources deliver, from its settings.
    HRESULT ReadFormat(PcmFormat* format);
    // Changes that setting for this process; a source opened afterwards delivers it.
    HRESULT WriteFormat(const PcmFormat& format);
    // The overruns of every device of this process since the library loaded.
    HRESULT ReadOverruns(DeviceOverruns* overruns);

    // A sentence on why an operation of this class failed.
    std::wstring Explain(HRESULT failure) const;

private:
    template <class Function>
    Function Export(const char* name) const;
    // An unopened device object, for what a closed one answers.
    HRESULT NewDevice(ComPtr<IRecordingDevice>* device) const;

    UniqueModule module_;
    std::wstring path_;
};
