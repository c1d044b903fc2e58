// The library's settings: every value a source needs, gathered in one record whose
// defaults come from one function. An environment variable overrides the registry
// value under HKCU\VN_SETTINGS_KEY, which overrides the default; the names are
// VNIntrfc.h's.
#pragma once

#include "PcmLayout.h"
#include "VNIntrfc.h"

#include <optional>
#include <string>

enum class SignalKind { Sine, Counter };

struct DeviceSettings {
    PcmLayout Format;
    SignalKind Signal = SignalKind::Sine;
    UINT32 SignalFrequency = 997;
    INT32 SignalLevel = -6;   // dBFS
    bool Unpaced = false;
    bool PreciseWait = false; // the paced sources spin the last stretch to each deadline
    UINT32 PeriodMs = 10;
    UINT32 BufferMs = 500;
    std::wstring WavFile;     // empty: none named

    UINT32 PeriodFrames() const { return Format.FramesIn(PeriodMs); }
    UINT32 BufferFrames() const { return Format.FramesIn(BufferMs); }
};

DeviceSettings DefaultSettings();

// What a host gives one device object before it opens (IRecordingDeviceSetup), in
// place of the settings of the same meaning.
struct HostSetup {
    std::optional<PcmLayout> Format;
    UINT32 PeriodMs = 0;  // 0: the PeriodMs setting
};

// One setting as it was read, for IRecordingDiagnostics: which one (by its VN_ENV_*
// name), where its value came from, and the value as text.
struct SettingReading {
    const wchar_t* Variable = nullptr;   // null: no setting is involved
    const wchar_t* Bound = nullptr;      // the setting whose value it must suit, if that failed
    UINT32 Origin = VN_ORIGIN_DEFAULT;
    std::wstring Value;
};

// Whether the sine's frequency must suit the rate: for the test signal, and for the
// settings as a whole, but not for a source that plays no tone.
enum class ToneRule { Applies, DoesNotApply };

// S_OK, or VN_E_BAD_SETTING for a malformed or out-of-range value; nothing is guessed.
// What the host gave takes the place of the settings of the same meaning, which are
// then not read, before the values are checked against each other; for a host's
// period the buffer grows to two periods where the BufferMs setting is shorter. A
// frame counter plays no tone, so the frequency need not suit its rate. On
// VN_E_BAD_SETTING, fault (when given) names the first setting at fault.
HRESULT ReadSettings(DeviceSettings* settings, const HostSetup& host = HostSetup(), SettingReading* fault = nullptr,
                     ToneRule tone = ToneRule::Applies);

// One setting by itself, by its VN_ENV_* name: S_OK, VN_E_BAD_SETTING when its value
// is malformed or out of its own range (reading is written either way), E_INVALIDARG
// for a name that is no setting.
HRESULT ReadSetting(const wchar_t* variable, SettingReading* reading);
