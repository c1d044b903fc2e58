// What the tool needs from the device library VNIntrfc.dll beyond what the filter does
// with it: the list of its sources, its PCM format setting (which must match the
// format the pin is given), the overruns and device losses it counted, and why an
// open failed (the filter's AttachDevice gives one code for every cause). The filter opens the source
// itself, through IDeviceAttach, with the copy of the library beside its own module;
// the tool loads that same copy, so that both see one set of counters.
//
// The format setting is the library's environment variable of this process: the
// filter's copy of the library reads it when the pin opens the device.
#pragma once

#include "ComPtr.h"
#include "Handles.h"
#include "PcmLayout.h"

#include <string>
#include <vector>

struct IRecordingDevice;
struct tagVNRECORDINGSTATISTICS;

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
    DeviceLibraryClient() = default;
    DeviceLibraryClient(const DeviceLibraryClient&) = delete;
    DeviceLibraryClient& operator=(const DeviceLibraryClient&) = delete;

    // Loads VNIntrfc.dll from that folder (with its trailing backslash); once only.
    void Load(const std::wstring& folder);
    bool Present() const { return static_cast<bool>(module_); }
    const std::wstring& Path() const { return path_; }

    // Every source the library offers, the built-in ones first.
    HRESULT ListSources(std::vector<DeviceSourceInfo>* sources);
    // The PCM format the library's sources deliver, from its settings. On failure,
    // what the library says of it goes to failure, when given.
    HRESULT ReadFormat(PcmLayout* format, SettingReport* failure = nullptr);
    // Changes the format settings for this process (0 keeps one as it is); a source
    // opened afterwards delivers that format.
    HRESULT WriteFormat(DWORD sampleRate, WORD channels, WORD bitsPerSample);
    // Opens a device of its own with that value and closes it again, as the filter
    // would open its device: S_OK, or the failure with what the library says of it.
    HRESULT TryOpen(DWORD openValue, SettingReport* failure);
    // Where the setting of that VN_ENV_* name comes from now, and its value.
    HRESULT ReadSetting(const wchar_t* variable, SettingReport* report);
    // The overruns of every device of this process since the library loaded.
    HRESULT ReadOverruns(DeviceOverruns* overruns);
    HRESULT ReadMark(DeviceMark* mark);
    // The losses of this process's devices from the first-th on (the newest the library
    // still keeps).
    HRESULT ReadLosses(UINT32 first, std::vector<DeviceLoss>* losses);

    // A sentence on why an operation of this class failed.
    std::wstring Explain(HRESULT failure) const;

private:
    template <class Function>
    Function Export(const char* name) const;
    // An unopened device object, for what a closed one answers.
    HRESULT NewDevice(ComPtr<IRecordingDevice>* device) const;
    HRESULT ReadTotals(tagVNRECORDINGSTATISTICS* statistics) const;
    // The device's report of its last failure; S_OK with nothing said when the
    // library cannot tell.
    HRESULT LastFailure(IRecordingDevice* device, SettingReport* failure) const;

    UniqueModule module_;
    std::wstring path_;
};
