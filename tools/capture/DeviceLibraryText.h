// The device library's reports in words: why it could not read its settings or open
// a source (the cause, the setting or file involved with its value and where it came
// from, and what to do), where the audio of a source comes from, and why an operation
// of its client failed.
#pragma once

#include "CaptureOptions.h"
#include "DeviceLibraryClient.h"

#include <string>
#include <vector>

// A sentence on the failure of the report. format is the capture format when it is
// known, null when the settings that give it could not be read.
std::wstring ExplainDeviceFailure(const SettingReport& report, const CaptureOptions& options,
                                  const PcmLayout* format);

// A sentence on why an operation of the library's client failed.
std::wstring ExplainLibraryFailure(const DeviceLibraryClient& library, HRESULT failure);

// Why there are no recording devices when no sound system answers, and what to do.
std::wstring NoSoundSystemText();

// "the WAV file C:\take.wav, named by VNINTRFC_WAV_FILE": the file of a replay and
// the setting that names it, from the report of that setting.
std::wstring DescribeWavFile(const SettingReport& wavFile);

// The sources with a name that comes again numbered from #2 on ("Microphone #2",
// case aside), as the registration names the capture devices.
std::vector<DeviceSourceInfo> NumberDuplicateNames(std::vector<DeviceSourceInfo> sources);
