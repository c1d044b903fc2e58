/*
 * Builds one entry of the list of formats that the capture pin offers: a media type a host can use
 * as it stands, and the ranges within which it may be altered. The index decides both. The media
 * type is built before the ranges are written, so a failed build leaves the caller's ranges
 * untouched.
 */
#include "CaptureCapabilities.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <algorithm>

namespace {

// What the device library delivers.
constexpr ULONG kLowestRate = VN_MIN_SAMPLE_RATE;
constexpr ULONG kHighestRate = VN_MAX_SAMPLE_RATE;
constexpr ULONG kMostChannels = PcmLayout::MaxChannels;
constexpr ULONG kSampleSizeStep = 8;
constexpr ULONG kLargestSample = 32;
// The plain wave format block describes no more than this.
constexpr WORD kPlainChannels = 2;
constexpr WORD kPlainBits = 16;
// A sample size that the plain block does not describe.
constexpr WORD kExtensibleBits = 24;

// In each pair the lowest value comes first, then the highest.
struct Ranges {
    ULONG Channels[2];
    ULONG Bits[2];
    ULONG Rates[2];
};

void WriteCaps(const Ranges& ranges, AUDIO_STREAM_CONFIG_CAPS* caps) {
    *caps = AUDIO_STREAM_CONFIG_CAPS{};
    caps->guid = MEDIATYPE_Audio;
    caps->MinimumChannels = ranges.Channels[0];
    caps->MaximumChannels = ranges.Channels[1];
    caps->ChannelsGranularity = 1;
    caps->MinimumBitsPerSample = ranges.Bits[0];
    caps->MaximumBitsPerSample = ranges.Bits[1];
    caps->BitsPerSampleGranularity = kSampleSizeStep;
    caps->MinimumSampleFrequency = ranges.Rates[0];
    caps->MaximumSampleFrequency = ranges.Rates[1];
    caps->SampleFrequencyGranularity = 1;
}

}  // namespace

HRESULT DescribeCapability(int index, const CaptureFormat& native, CMediaTypeRecord* type,
                           AUDIO_STREAM_CONFIG_CAPS* caps) {
    RETURN_HR_IF(E_POINTER, type == nullptr || caps == nullptr);
    RETURN_HR_IF(E_INVALIDARG, index < 0 || index >= kCapabilityCount);
    CaptureFormat example = native;
    // For index 0 lowest and highest are the same, so the host can take the native format but not
    // vary it.
    Ranges ranges = {{native.Channels, native.Channels},
                     {native.BitsPerSample, native.BitsPerSample},
                     {native.SampleRate, native.SampleRate}};
    // The example is the native format cut down to the plain block: 6 channels of 24 bits at 48000
    // become 2 channels of 16 bits at 48000, with no channel mask.
    if (index == 1) {
        example = CaptureFormatOf(native.SampleRate, std::min(native.Channels, kPlainChannels),
                           std::min(native.BitsPerSample, kPlainBits), 0);
        ranges = {{1, kPlainChannels}, {kSampleSizeStep, kPlainBits}, {kLowestRate, kHighestRate}};
    } else if (index == 2) {
        // The example has to need the extensible block. Native stereo of 16 bits would fit the
        // plain one, so its samples are raised to 24 bits; 6 channels of 16 bits need the
        // extensible block already and keep their size.
        const bool plain = native.Channels <= kPlainChannels && native.BitsPerSample <= kPlainBits;
        example = CaptureFormatOf(native.SampleRate, native.Channels, plain ? kExtensibleBits : native.BitsPerSample,
                           native.ChannelMask);
        ranges = {{1, kMostChannels}, {kSampleSizeStep, kLargestSample}, {kLowestRate, kHighestRate}};
    }
    RETURN_IF_FAILED(BuildCaptureMediaType(example, *type));
    WriteCaps(ranges, caps);
    return S_OK;
}
