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
#include "PcmLayout.h"

#include <string>
#include <vector>

struct IRecordingDevice;

struct DeviceSourceInfo {
    DWORD OpenValue = 0;
    std::wstring Name;
};

struct DeviceOverruns {
    ULONGLONG Overruns = 0;    // writes into the library's buffer that had to drop frames
    ULONGLONG FramesLost = 0;
};

class DeviceLibraryClient {
public:
    DeviceLibraryClient() = default;
    ~DeviceLibraryClient();
    DeviceLibraryClient(const DeviceLibraryClient&) = delete;
    DeviceLibraryClient& operator=(const DeviceLibraryClient&) = delete;

    // Loads VNIntrfc.dll from that folder (with its trailing backslash); once only.
    void Load(const std::wstring& folder);
    bool Present() const { return module_ != nullptr; }
    const std::wstring& Path() const { return path_; }

    // Every source the library offers, the built-in ones first.
    HRESULT ListSources(std::vector<DeviceSourceInfo>* sources);
    // The PCM format the library's sources deliver, from its settings.
    HRESULT ReadFormat(PcmLayout* format);
    // Changes that setting for this process; a source opened afterwards delivers it.
    HRESULT WriteFormat(const PcmLayout& format);
    // The overruns of every device of this process since the library loaded.
    HRESULT ReadOverruns(DeviceOverruns* overruns);

    // A sentence on why an operation of this class failed.
    std::wstring Explain(HRESULT failure) const;

private:
    template <class Function>
    Function Export(const char* name) const;
    // An unopened device object, for what a closed one answers.
    HRESULT NewDevice(ComPtr<IRecordingDevice>* device) const;

    HMODULE module_ = nullptr;
    std::wstring path_;
};
