#include "CaptureCapabilities.h"

#include "Results.h"
#include "VNIntrfc.h"

namespace {

constexpr ULONG kSampleSizeStep = 8;
constexpr ULONG kLargestSample = 32;

void WriteCaps(const CapabilityRanges& ranges, AUDIO_STREAM_CONFIG_CAPS* caps) {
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

CapabilityRanges LibraryRanges() {
    return {{1, PcmLayout::MaxChannels}, {kSampleSizeStep, kLargestSample}, {VN_MIN_SAMPLE_RATE, VN_MAX_SAMPLE_RATE}};
}

HRESULT DescribeCapability(int index, const CaptureFormat& native, const CapabilityRanges& ranges,
                           CMediaTypeRecord* type, AUDIO_STREAM_CONFIG_CAPS* caps) {
    RETURN_HR_IF(E_POINTER, type == nullptr || caps == nullptr);
    RETURN_HR_IF(E_INVALIDARG, index < 0 || index >= kCapabilityCount);
    CaptureFormat example = native;
    CapabilityRanges listed = {{native.Channels, native.Channels},
                               {native.BitsPerSample, native.BitsPerSample},
                               {native.SampleRate, native.SampleRate}};
    if (index > 0) {
        // The plain block describes every layout that the library delivers.
        example.Block = index == 1 ? WaveBlock::Plain : WaveBlock::Extensible;
        listed = ranges;
    }
    RETURN_IF_FAILED(BuildCaptureMediaType(example, *type));
    WriteCaps(listed, caps);
    return S_OK;
}
