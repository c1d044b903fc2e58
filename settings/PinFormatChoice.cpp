#include "PinFormatChoice.h"

#include "MediaTypeRecord.h"
#include "PcmLayout.h"
#include "Results.h"

#include <algorithm>
#include <mmreg.h>

namespace {

bool InSteps(ULONG value, ULONG low, ULONG high, ULONG step) {
    if (value < low || value > high) return false;
    return step == 0 || (value - low) % step == 0;
}

// Takes over a type that the pin handed out.
struct HandedOutType {
    AM_MEDIA_TYPE* Type = nullptr;
    ~HandedOutType() { DestroyMediaType(Type); }
    const WAVEFORMATEX* Wave() const {
        if (Type == nullptr || Type->formattype != FORMAT_WaveFormatEx || Type->pbFormat == nullptr ||
            Type->cbFormat < sizeof(WAVEFORMATEX)) {
            return nullptr;
        }
        return reinterpret_cast<const WAVEFORMATEX*>(Type->pbFormat);
    }
};

}  // namespace

HRESULT PinFormatChoice::Load(IAMStreamConfig* config) {
    RETURN_HR_IF_NULL(E_POINTER, config);
    *this = PinFormatChoice();
    int count = 0;
    int size = 0;
    RETURN_IF_FAILED(config->GetNumberOfCapabilities(&count, &size));
    RETURN_HR_IF(E_UNEXPECTED, size != sizeof(AUDIO_STREAM_CONFIG_CAPS));
    for (int index = 0; index < count; ++index) {
        HandedOutType type;
        AUDIO_STREAM_CONFIG_CAPS ranges = {};
        if (config->GetStreamCaps(index, &type.Type, reinterpret_cast<BYTE*>(&ranges)) != S_OK || !type.Wave()) continue;
        const bool first = capabilities_.empty();
        capabilities_.push_back({index, ranges});
        lowestRate_ = first ? ranges.MinimumSampleFrequency : std::min(lowestRate_, ranges.MinimumSampleFrequency);
        highestRate_ = std::max(highestRate_, ranges.MaximumSampleFrequency);
        fewestChannels_ = first ? ranges.MinimumChannels : std::min(fewestChannels_, ranges.MinimumChannels);
        mostChannels_ = std::max(mostChannels_, ranges.MaximumChannels);
        const ULONG step = std::max(ranges.BitsPerSampleGranularity, 1ul);
        for (ULONG bits = ranges.MinimumBitsPerSample; bits <= ranges.MaximumBitsPerSample; bits += step) {
            if (std::find(sampleSizes_.begin(), sampleSizes_.end(), bits) == sampleSizes_.end()) {
                sampleSizes_.push_back(static_cast<WORD>(bits));
            }
        }
    }
    std::sort(sampleSizes_.begin(), sampleSizes_.end());
    return S_OK;
}

const PinFormatChoice::Capability* PinFormatChoice::Holding(const PcmChoice& choice) const {
    for (const Capability& capability : capabilities_) {
        const AUDIO_STREAM_CONFIG_CAPS& r = capability.Ranges;
        if (InSteps(choice.SampleRate, r.MinimumSampleFrequency, r.MaximumSampleFrequency, r.SampleFrequencyGranularity) &&
            InSteps(choice.Channels, r.MinimumChannels, r.MaximumChannels, r.ChannelsGranularity) &&
            InSteps(choice.BitsPerSample, r.MinimumBitsPerSample, r.MaximumBitsPerSample, r.BitsPerSampleGranularity)) {
            return &capability;
        }
    }
    return nullptr;
}

bool PinFormatChoice::Holds(const PcmChoice& choice) const { return Holding(choice) != nullptr; }

std::wstring PinFormatChoice::Refusal(const PcmChoice& choice) const {
    if (Holds(choice)) return std::wstring();
    if (capabilities_.empty()) return L"The pin lists no formats.";
    if (choice.SampleRate < lowestRate_ || choice.SampleRate > highestRate_) {
        return L"The rate must be " + std::to_wstring(lowestRate_) + L" to " + std::to_wstring(highestRate_) + L" Hz.";
    }
    if (choice.Channels < fewestChannels_ || choice.Channels > mostChannels_) {
        return L"The channels must be " + std::to_wstring(fewestChannels_) + L" to " + std::to_wstring(mostChannels_) +
               L".";
    }
    return L"The source delivers no " + std::to_wstring(choice.Channels) + L"-channel " +
           std::to_wstring(choice.BitsPerSample) + L"-bit format at " + std::to_wstring(choice.SampleRate) + L" Hz.";
}

HRESULT PinFormatChoice::Apply(IAMStreamConfig* config, const PcmChoice& choice) const {
    RETURN_HR_IF_NULL(E_POINTER, config);
    const Capability* capability = Holding(choice);
    RETURN_HR_IF_NULL(E_INVALIDARG, capability);
    HandedOutType type;
    AUDIO_STREAM_CONFIG_CAPS ranges = {};
    RETURN_IF_FAILED(config->GetStreamCaps(capability->Index, &type.Type, reinterpret_cast<BYTE*>(&ranges)));
    RETURN_HR_IF_NULL(E_UNEXPECTED, type.Wave());
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.Type->pbFormat);
    const bool channelsChanged = wave->nChannels != choice.Channels;
    wave->nSamplesPerSec = choice.SampleRate;
    wave->nChannels = choice.Channels;
    wave->wBitsPerSample = choice.BitsPerSample;
    const PcmLayout layout = PcmLayout::Of(*wave);
    wave->nBlockAlign = static_cast<WORD>(layout.FrameBytes());
    wave->nAvgBytesPerSec = layout.ByteRate();
    type.Type->lSampleSize = wave->nBlockAlign;
    if (wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE && type.Type->cbFormat >= sizeof(WAVEFORMATEXTENSIBLE)) {
        auto* extensible = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(wave);
        extensible->Samples.wValidBitsPerSample = choice.BitsPerSample;
        // The capability's speaker positions describe its own channel count only.
        if (channelsChanged) extensible->dwChannelMask = 0;
    }
    return config->SetFormat(type.Type);
}

HRESULT CurrentPcmChoice(IAMStreamConfig* config, PcmChoice* choice, DWORD* byteRate) {
    RETURN_HR_IF(E_POINTER, config == nullptr || choice == nullptr || byteRate == nullptr);
    HandedOutType type;
    RETURN_IF_FAILED(config->GetFormat(&type.Type));
    const WAVEFORMATEX* wave = type.Wave();
    RETURN_HR_IF_NULL(E_FAIL, wave);
    choice->SampleRate = wave->nSamplesPerSec;
    choice->Channels = wave->nChannels;
    choice->BitsPerSample = wave->wBitsPerSample;
    *byteRate = wave->nAvgBytesPerSec;
    return S_OK;
}
