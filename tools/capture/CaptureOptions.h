// The command line of halcyra-capture: which source to open, how long to capture, in
// which format, and where the audio goes.
#pragma once

#include "VNIntrfc.h"

#include <windows.h>

#include <string>
#include <vector>

struct CaptureOptions {
    std::wstring DeviceName = L"default";  // as given, for messages
    DWORD OpenValue = VN_SOURCE_DEFAULT_DEVICE;
    double DurationSeconds = 5.0;          // 0: until Ctrl+C
    DWORD SampleRate = 0;                  // 0 (and for the two below): not given
    WORD Channels = 0;
    WORD BitsPerSample = 0;
    double SilenceSeconds = 0.0;           // 0: no leading silence
    bool List = false;
    bool Monitor = false;
    bool Help = false;
    bool Check = false;                    // only check the command line
    std::wstring OutputPath = L"capture.wav";
    // What --list does not use, as given: the output file (quoted) and option names.
    std::vector<std::wstring> IgnoredByList;
};

// Parses the arguments that follow the program name. On failure returns false and a
// message that names the argument at fault.
bool ParseCaptureOptions(const std::vector<std::wstring>& arguments, CaptureOptions* options, std::wstring* error);

// The open value for a source: default, test, signal, wav, device:N (N from 0 to 255,
// the library's active recording device N) or a number (decimal or 0x hexadecimal),
// case-insensitive. False for anything else and for 0.
bool ParseDeviceSource(const std::wstring& text, DWORD* openValue);

// True when the run would use the system's sound: a recording device, --list (which
// lists the devices) or --monitor; false for --help, the test signal and the WAV
// replay into a file.
bool UsesSound(const CaptureOptions& options);

// The name under which --device takes that open value: default, test, wav, device:N,
// or the value in hexadecimal.
std::wstring DeviceSourceText(DWORD openValue);

// The text of --help.
std::wstring CaptureUsage();
