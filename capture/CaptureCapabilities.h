// The formats that a capture-device pin lists through IAMStreamConfig's capabilities:
// the source's own format first, then plain PCM and extensible PCM over the ranges
// that the source delivers. A host may take a capability's media type, set its rate,
// channels and bits within the ranges (with the block alignment and byte rate that
// follow) and give it to SetFormat.
#pragma once

#include "CaptureFormat.h"

constexpr int kCapabilityCount = 3;

// Lowest and highest of each, as AUDIO_STREAM_CONFIG_CAPS lists them.
struct CapabilityRanges {
    ULONG Channels[2];
    ULONG Bits[2];
    ULONG Rates[2];
};

// What the device library delivers at all.
CapabilityRanges LibraryRanges();

// The media type and the ranges of capability 0..kCapabilityCount-1: the source's own
// format alone, then the plain and the extensible block over the source's ranges.
HRESULT DescribeCapability(int index, const CaptureFormat& native, const CapabilityRanges& ranges,
                           CMediaTypeRecord* type, AUDIO_STREAM_CONFIG_CAPS* caps);
