// The library's settings: every value a source needs, gathered in one record whose
// defaults come from one function. An environment variable overrides the registry
// value under HKCU\VN_SETTINGS_KEY, which overrides the default; the names are
// VNIntrfc.h's.
#pragma once

#include "PcmLayout.h"

#include <string>

enum class SignalKind { Sine, Counter };

struct DeviceSettings {
    PcmLayout Format;
    SignalKind Signal = SignalKind::Sine;
    UINT32 SignalFrequency = 997;
    INT32 SignalLevel = -6;   // dBFS
    bool Unpaced = false;
    UINT32 PeriodMs = 10;
    UINT32 BufferMs = 500;
    std::wstring WavFile;     // empty: none named

    UINT32 PeriodFrames() const { return Format.FramesIn(PeriodMs); }
    UINT32 BufferFrames() const { return Format.FramesIn(BufferMs); }
};

DeviceSettings DefaultSettings();

// S_OK, or VN_E_BAD_SETTING for a malformed or out-of-range value; nothing is guessed.
// A format given takes the place of the format settings before the values are checked
// against each other.
HRESULT ReadSettings(DeviceSettings* settings, const PcmLayout* format = nullptr);
