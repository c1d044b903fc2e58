/*
 * Holds the input's enable, mono and level settings and applies them in place to buffers of
 * integer PCM. The property methods only store or return values; Apply reads them for each buffer,
 * rewrites the samples and then hands per-channel peaks to the level meter. The meter therefore
 * shows the sound after mixing, and silence while the input is disabled.
 */
#include "InputMixer.h"

#include "LevelMeter.h"
#include "PcmSamples.h"
#include "Results.h"

#include <cmath>
#include <cstring>

namespace {

HRESULT ReadSwitch(const std::atomic<bool>& on, BOOL* value) {
    RETURN_HR_IF_NULL(E_POINTER, value);
    *value = on ? TRUE : FALSE;
    return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE InputMixer::put_Enable(BOOL enable) {
    enabled_ = enable != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputMixer::get_Enable(BOOL* enable) { return ReadSwitch(enabled_, enable); }

HRESULT STDMETHODCALLTYPE InputMixer::put_Mono(BOOL mono) {
    mono_ = mono != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputMixer::get_Mono(BOOL* mono) { return ReadSwitch(mono_, mono); }

HRESULT STDMETHODCALLTYPE InputMixer::put_MixLevel(double level) {
    // Tested first, since the range check below would refuse this negative constant with a
    // different error.
    RETURN_HR_IF(E_NOTIMPL, level == AMF_AUTOMATICGAIN);
    // Written as a negation so that a NaN, which fails both comparisons, is refused as well.
    RETURN_HR_IF(E_INVALIDARG, !(level >= 0.0 && level <= 1.0));
    level_ = level;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputMixer::get_MixLevel(double* level) {
    RETURN_HR_IF_NULL(E_POINTER, level);
    *level = level_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InputMixer::put_Pan(double) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::get_Pan(double*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::put_Loudness(BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::get_Loudness(BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::put_Treble(double) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::get_Treble(double*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::get_TrebleRange(double*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::put_Bass(double) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::get_Bass(double*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE InputMixer::get_BassRange(double*) { return E_NOTIMPL; }

void InputMixer::Apply(BYTE* data, DWORD bytes, const PcmLayout& layout, LevelMeter& meter) const {
    const WORD sampleBytes = layout.SampleBytes();
    const UINT32 frameBytes = layout.FrameBytes();
    const WORD channels = layout.Channels;
    // An unsupported layout leaves both the data and the meter untouched. The channel limit also
    // guards the fixed arrays below, and the frame size is a divisor.
    if (data == nullptr || frameBytes == 0 || channels > PcmLayout::MaxChannels ||
        !PcmLayout::IsIntegerSampleSize(layout.BitsPerSample)) {
        return;
    }
    // Each setting is read once, so a change made during the call cannot split the buffer between
    // two settings.
    const bool enabled = enabled_;
    const bool mono = mono_ && channels > 1;
    const double level = level_;
    const UINT32 frames = bytes / frameBytes;
    UINT32 largest[PcmLayout::MaxChannels] = {};
    // 8-bit PCM is unsigned with its midpoint at 128; wider samples are signed, so zero is
    // silence.
    if (!enabled) std::memset(data, sampleBytes == 1 ? 128 : 0, bytes);
    for (UINT32 frame = 0; enabled && (mono || level != 1.0) && frame < frames; ++frame) {
        BYTE* const at = data + static_cast<size_t>(frame) * frameBytes;
        LONGLONG values[PcmLayout::MaxChannels];
        // 64 bits wide, so adding several 32-bit samples does not overflow.
        LONGLONG sum = 0;
        for (WORD channel = 0; channel < channels; ++channel) {
            values[channel] = LoadSample(at + channel * sampleBytes, layout.BitsPerSample);
            sum += values[channel];
        }
        for (WORD channel = 0; channel < channels; ++channel) {
            // The division truncates toward zero: 100 and -103 sum to -3, and both channels get
            // -1.
            LONGLONG value = mono ? sum / channels : values[channel];
            // Below 1 the scaled value rounds to at most the magnitude it had.
            if (level != 1.0) value = std::llround(static_cast<double>(value) * level);
            StoreSample(at + channel * sampleBytes, layout.BitsPerSample, static_cast<INT32>(value));
        }
    }
    if (enabled) RaiseLargestMagnitudes(data, frames, channels, layout.BitsPerSample, largest);
    // For 16 bits this is 32768, so a largest magnitude of 16384 gives a peak of 0.5.
    const double fullScale = std::ldexp(1.0, layout.BitsPerSample - 1);
    float peaks[PcmLayout::MaxChannels] = {};
    for (WORD channel = 0; channel < channels; ++channel) {
        peaks[channel] = static_cast<float>(static_cast<double>(largest[channel]) / fullScale);
    }
    meter.Add(peaks);
}
