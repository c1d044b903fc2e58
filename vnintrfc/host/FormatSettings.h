// The device library's PCM format as a host sets it. The capture pin passes no format
// to its device, so a host that gives the pin a format gives the library the same one,
// before the device opens: in this process's environment, which the library reads at
// each Open (see VNIntrfc.h).
#pragma once

#include <windows.h>

// A value of 0 leaves that setting as it is. S_OK, or the failure of setting a
// variable (the ones before it stay set).
HRESULT SetFormatSettings(DWORD sampleRate, WORD channels, WORD bitsPerSample);
