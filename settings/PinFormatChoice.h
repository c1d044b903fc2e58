// The formats that the page offers: the pin's IAMStreamConfig capabilities taken
// together. A format is set as a host sets one: the type of the first capability whose
// ranges hold it, with its rate, channels and bits changed, given to SetFormat.
#pragma once

#include <dshow.h>

#include <string>
#include <vector>

struct PcmChoice {
    DWORD SampleRate = 0;
    WORD Channels = 0;
    WORD BitsPerSample = 0;

    bool operator==(const PcmChoice& other) const {
        return SampleRate == other.SampleRate && Channels == other.Channels && BitsPerSample == other.BitsPerSample;
    }
    bool operator!=(const PcmChoice& other) const { return !(*this == other); }
};

class PinFormatChoice {
public:
    // Reads the capabilities; a pin without any offers nothing.
    HRESULT Load(IAMStreamConfig* config);

    // The outer bounds over every capability.
    ULONG LowestRate() const { return lowestRate_; }
    ULONG HighestRate() const { return highestRate_; }
    ULONG FewestChannels() const { return fewestChannels_; }
    ULONG MostChannels() const { return mostChannels_; }
    // The sample sizes that some capability holds, ascending.
    const std::vector<WORD>& SampleSizes() const { return sampleSizes_; }

    // Whether some capability holds the format.
    bool Holds(const PcmChoice& choice) const;
    // What is wrong with the format, for the page to say; empty when some capability holds it.
    std::wstring Refusal(const PcmChoice& choice) const;
    // E_INVALIDARG for a format that no capability holds; otherwise SetFormat's answer.
    HRESULT Apply(IAMStreamConfig* config, const PcmChoice& choice) const;

private:
    struct Capability {
        int Index;
        AUDIO_STREAM_CONFIG_CAPS Ranges;
    };
    const Capability* Holding(const PcmChoice& choice) const;

    std::vector<Capability> capabilities_;
    ULONG lowestRate_ = 0;
    ULONG highestRate_ = 0;
    ULONG fewestChannels_ = 0;
    ULONG mostChannels_ = 0;
    std::vector<WORD> sampleSizes_;
};

// The current format of the pin; E_FAIL for a type that is not a wave format.
HRESULT CurrentPcmChoice(IAMStreamConfig* config, PcmChoice* choice, DWORD* byteRate);
