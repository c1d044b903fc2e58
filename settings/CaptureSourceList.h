// The page's way to the device library's sources: the fixed ones and the active
// recording devices by name, as the library lists them at this moment. The one seam
// between the page and the library's loading, so that the page never loads it itself.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct CaptureSourceChoice {
    DWORD OpenValue = 0;
    std::wstring Name;
    // For a system recording device: its identifier, by which a filter may hold it.
    std::wstring EndpointId;
};

// Empty without the library.
std::vector<CaptureSourceChoice> ListCaptureSources();
