// The formats that a capture-device pin lists through IAMStreamConfig's capabilities:
// the source's own format first, then plain PCM and extensible PCM over the ranges
// that the device library delivers. A host may take a capability's media type, set
// its rate, channels and bits within the ranges (with the block alignment and byte
// rate that follow) and give it to SetFormat.
#pragma once

#include "CaptureFormat.h"

constexpr int kCapabilityCount = 3;

// The media type and the ranges of capability 0..kCapabilityCount-1, around the
// source's own format.
HRESULT DescribeCapability(int index, const CaptureFormat& native, CMediaTypeRecord* type,
                           AUDIO_STREAM_CONFIG_CAPS* caps);
