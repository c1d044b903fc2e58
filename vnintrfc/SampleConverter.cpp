#include "SampleConverter.h"

#include "PcmSamples.h"

#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool SampleConverter::Configure(const WAVEFORMATEX& from, const PcmLayout& to) {
    WORD tag = from.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        if (from.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return false;
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(from);
        if (extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) {
            tag = WAVE_FORMAT_IEEE_FLOAT;
        } else if (extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM) {
            tag = WAVE_FORMAT_PCM;
        } else {
            return false;
        }
    }
    // The device's own layout: any channel count, float samples included.
    const PcmLayout layout = PcmLayout::Of(from);
    if (tag == WAVE_FORMAT_IEEE_FLOAT) {
        if (layout.BitsPerSample != 32) return false;
    } else if (tag != WAVE_FORMAT_PCM || !PcmLayout::IsIntegerSampleSize(layout.BitsPerSample)) {
        return false;
    }
    if (layout.Channels == 0 || from.nBlockAlign != layout.FrameBytes()) return false;
    float_ = tag == WAVE_FORMAT_IEEE_FLOAT;
    fromChannels_ = layout.Channels;
    fromSampleBytes_ = layout.SampleBytes();
    fromFrameBytes_ = from.nBlockAlign;
    to_ = to;
    scale_ = std::ldexp(1.0, to.BitsPerSample - 1);
    identical_ = !float_ && fromChannels_ == to.Channels && layout.BitsPerSample == to.BitsPerSample;
    return true;
}

// Samples travel as doubles in [-1, 1): exact for every integer size up to 32 bits.
double SampleConverter::ReadSample(const BYTE* at) const {
    if (float_) {
        float value;
        memcpy(&value, at, sizeof value);
        return value;
    }
    if (fromSampleBytes_ == 1) return (at[0] - 128) / 128.0;
    UINT32 bits = 0;
    for (WORD byte = 0; byte < fromSampleBytes_; ++byte) bits |= static_cast<UINT32>(at[byte]) << (8 * (4 - fromSampleBytes_ + byte));
    return static_cast<INT32>(bits) / 2147483648.0;
}

void SampleConverter::WriteSample(double value, BYTE* at) const {
    // Rounded half up and clamped to the output's range. The floor is a truncation put
    // right below zero: the runtime library's floor is a call per sample. A sample that
    // is not a number is silence.
    double scaled = value == value ? value * scale_ + 0.5 : 0;
    scaled = std::min(std::max(scaled, -scale_), scale_ - 1);
    auto rounded = static_cast<INT64>(scaled);
    if (static_cast<double>(rounded) > scaled) --rounded;
    StoreSample(at, to_.BitsPerSample, static_cast<INT32>(rounded));
}

void SampleConverter::Convert(const BYTE* in, UINT32 frames, BYTE* out) const {
    if (identical_) {
        memcpy(out, in, static_cast<size_t>(frames) * fromFrameBytes_);
        return;
    }
    const WORD toSampleBytes = to_.SampleBytes();
    for (UINT32 frame = 0; frame < frames; ++frame, in += fromFrameBytes_) {
        if (to_.Channels == 1) {
            double sum = 0;
            for (WORD channel = 0; channel < fromChannels_; ++channel) sum += ReadSample(in + channel * fromSampleBytes_);
            WriteSample(sum / fromChannels_, out);
            out += toSampleBytes;
            continue;
        }
        for (WORD channel = 0; channel < to_.Channels; ++channel, out += toSampleBytes) {
            double value = 0;
            if (fromChannels_ == 1) {
                value = ReadSample(in);
            } else if (channel < fromChannels_) {
                value = ReadSample(in + channel * fromSampleBytes_);
            }
            WriteSample(value, out);
        }
    }
}
