// One run of halcyra-capture, from the options to the exit code.
//
// Overview of operation. The main thread initialises COM (multithreaded apartment),
// creates the filter (FilterLoader), sets the device library's format to the one asked
// for (DeviceLibraryClient), attaches the device, switches capture on, sets the pin's format
// through IAMStreamConfig and the leading silence, then builds a filter graph with the
// filter and either the tool's WAV sink (connected directly) or whatever the graph
// builder's Render puts behind the pin (--monitor). It runs the graph and waits on the
// graph's event handle and the Ctrl+C event, waking for the progress line (four times
// a second on a console, once a second into a pipe or file). The sink ends the capture
// itself after the asked number of frames with EC_COMPLETE; in monitor mode the wall
// clock does. A source that ends (the end of a WAV replay) ends the stream, and the
// sink's EC_COMPLETE then ends the capture as well, which the summary says. A source
// that delivers nothing for 10 s ends it as a device failure.
// Every way out stops the graph and then finishes the file, so an interrupted capture
// leaves a valid file; one that got no audio leaves none. The sink keeps the file's
// header up to date while it writes, and a console event (which may end the process
// before the loop gets there) brings it up to date at once. When the filter cannot
// open its device, the tool opens one of its own with the same value and asks the
// device library why (IRecordingDiagnostics), to say the cause in words.
#pragma once

#include "CaptureOptions.h"

enum class ExitCode : int {
    Success = 0,
    Usage = 1,
    FilterUnavailable = 2,
    DeviceFailed = 3,
    SettingRefused = 4,
    FileFailed = 5,
    CaptureFailed = 6,
};

// With --check, only checks what the run would refuse of the command line.
ExitCode RunCaptureSession(const CaptureOptions& options);
