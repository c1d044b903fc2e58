// The device library's built-in test signal as a run wants it. The library reads its
// settings from the process environment at each Open, so they are set here before the
// filter attaches its device. The pin passes no format to the device: the filter must be
// given the same format (see CaptureRig).
#pragma once

#include "PcmLayout.h"

#include <string>

struct TestSignalSettings : PcmLayout {
    // Paced: one period at a time, in real time. Unpaced: always ready.
    bool Paced = false;
    DWORD PeriodMs = 10;

    // "48000 Hz, 2 ch, 16-bit, unpaced"
    std::string Described() const;
};

// The frame counter signal (frame i holds i), so that a lost or repeated frame shows.
void ApplyTestSignalSettings(const TestSignalSettings& settings);
