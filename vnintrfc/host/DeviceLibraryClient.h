// The one way in to the device library VNIntrfc.dll for everything outside it: the
// capture filter, its registration, the tool and the tests. It loads the library from
// a given folder and reaches its exports by the names that VNIntrfc.h gives: a device
// object, the process's totals and losses, what the library says of a setting or of a
// failed open (IRecordingDiagnostics), its sources and its system recording devices,
// and its format settings.
//
// The capture filter opens its source itself, with the copy of the library beside its
// own module (DeviceLibraryBesideThisModule); a host in the same process that loads
// that same copy sees the same set of counters. The format settings are the library's
// environment variables of this process: the filter's copy reads them when the pin
// opens the device.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "PcmLayout.h"
#include "VNIntrfc.h"

#include <string>
#include <vector>

struct DeviceSourceInfo {
    DWORD OpenValue = 0;
    std::wstring Name;
};

// What the library says of a setting or of a failure (VNSETTINGREPORT), with the
// value of the setting whose value the one at fault must suit.
struct SettingReport {
    HRESULT Result = S_OK;
    std::wstring Setting;   // its VN_ENV_* name; empty when no setting is involved
    UINT32 Origin = 0;      // VN_ORIGIN_*
    std::wstring Value;
    std::wstring Bound;     // a VN_ENV_* name, or empty
    std::wstring BoundValue;
    UINT32 BoundOrigin = 0;
    bool FileFormatKnown = false;
    PcmBlock FileFormat;    // for VN_E_WAV_FORMAT, the file's own format
};

// An active system recording device: its identifier (for OpenEndpoint) and its name.
struct DeviceEndpointInfo {
    std::wstring Id;
    std::wstring Name;
};

struct DeviceOverruns {
    ULONGLONG Overruns = 0;    // writes into the library's buffer that had to drop frames
    ULONGLONG FramesLost = 0;
};

// Where the device streams of this process stand: the stream frame that a reader
// takes next (frames read, overrun or flushed so far), and the losses so far.
struct DeviceMark {
    ULONGLONG NextFrame = 0;
    UINT32 Losses = 0;
};

// A loss of a system device: its silence starts at the stream's frame FirstFrame.
struct DeviceLoss {
    ULONGLONG FirstFrame = 0;
    ULONGLONG Frames = 0;
    bool Ongoing = false;
};

class DeviceLibraryClient {
public:
    // The results of an operation when the library is not loaded, and when it lacks
    // the export that the operation needs.
    static const HRESULT LibraryMissing;
    static const HRESULT EntryMissing;

    DeviceLibraryClient() = default;
    DeviceLibraryClient(const DeviceLibraryClient&) = delete;
    DeviceLibraryClient& operator=(const DeviceLibraryClient&) = delete;

    // Loads VNIntrfc.dll from that folder (with its trailing backslash); once only.
    // The library's own dependencies are then looked for in its folder too.
    void Load(const std::wstring& folder);
    bool Present() const { return static_cast<bool>(module_); }
    const std::wstring& Path() const { return path_; }
    HMODULE Module() const { return module_.get(); }

    // The exports, null when the library is missing or lacks one.
    PFN_VNCREATEINSTANCE CreateInstanceEntry() const;
    PFN_VNGETPROCESSSTATISTICS ProcessStatisticsEntry() const;
    PFN_VNGETPROCESSSTATISTICSEX ProcessStatisticsExEntry() const;
    PFN_VNGETPROCESSLOSS ProcessLossEntry() const;

    // An unopened recording device with one reference for the caller.
    HRESULT CreateDevice(ComPtr<IRecordingDevice>* device) const;
    // Every source the library offers, the built-in ones first.
    HRESULT ListSources(std::vector<DeviceSourceInfo>* sources) const;
    // The active system recording devices; their failure without a sound system.
    HRESULT ListEndpoints(std::vector<DeviceEndpointInfo>* endpoints) const;
    // The active render (playback) devices, whose identifiers open their loopback.
    HRESULT ListRenderEndpoints(std::vector<DeviceEndpointInfo>* endpoints) const;
    // The PCM format the library's sources deliver, from its settings. On failure,
    // what the library says of it goes to failure, when given.
    HRESULT ReadFormat(PcmLayout* format, SettingReport* failure = nullptr) const;
    // Changes the format settings for this process (0 keeps one as it is); a source
    // opened afterwards delivers that format.
    HRESULT WriteFormat(DWORD sampleRate, WORD channels, WORD bitsPerSample) const;
    // Opens a device of its own with that value and closes it again, as the filter
    // would open its device: S_OK, or the failure with what the library says of it.
    HRESULT TryOpen(DWORD openValue, SettingReport* failure) const;
    // Where the setting of that VN_ENV_* name comes from now, and its value.
    HRESULT ReadSetting(const wchar_t* variable, SettingReport* report) const;
    // The overruns of every device of this process since the library loaded.
    HRESULT ReadOverruns(DeviceOverruns* overruns) const;
    HRESULT ReadMark(DeviceMark* mark) const;
    // The losses of this process's devices from the first-th on (the newest the library
    // still keeps).
    HRESULT ReadLosses(UINT32 first, std::vector<DeviceLoss>* losses) const;

private:
    using EndpointCount = HRESULT(STDMETHODCALLTYPE IRecordingDeviceSetup::*)(UINT32*);
    using EndpointInfo = HRESULT(STDMETHODCALLTYPE IRecordingDeviceSetup::*)(UINT32, LPWSTR, UINT32, LPWSTR, UINT32);
    HRESULT ListSetupEndpoints(EndpointCount count, EndpointInfo info, std::vector<DeviceEndpointInfo>* endpoints) const;
    template <class Function>
    Function Export(const char* name) const;
    HRESULT ReadTotals(VNRECORDINGSTATISTICS* statistics) const;
    // The device's report of its last failure; S_OK with nothing said when the
    // library cannot tell.
    HRESULT LastFailure(IRecordingDevice* device, SettingReport* failure) const;

    UniqueModule module_;
    std::wstring path_;
};

// The library beside the module that holds this code, wherever that module was
// loaded from; null while it is missing there. Loaded at the first call that finds
// it, never at the module's own load, and kept until the release below.
const DeviceLibraryClient* DeviceLibraryBesideThisModule();
// Lets that library go, for a module that may be unloaded: no device of it may be
// alive and no call may be using it. The next call above loads it again.
void ReleaseDeviceLibraryBesideThisModule();
// An unopened device of that library with one reference for the caller, as the
// capture pin and the registration make one. E_FAIL when the library is missing or
// creates no device; *device is then null.
HRESULT CreateDeviceBesideThisModule(IRecordingDevice** device);
