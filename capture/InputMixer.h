// IAMAudioInputMixer of the capture-device filter: the input level and the mute of a
// software source, applied to the samples that the pin delivers, in every integer PCM
// format it delivers (8-bit unsigned, 16, 24 and 32-bit signed). The level is a gain
// from 0 to 1: at 1 the samples pass untouched, below it each is scaled and rounded,
// which never leaves the sample's range. Disabled, the input delivers silence of the
// same length, so that time goes on. Mono puts the mean of all channels on every one.
// Pan, loudness, treble and bass mean nothing for such a source: E_NOTIMPL, as the
// platform allows; so does automatic gain (AMF_AUTOMATICGAIN).
//
// The host's calls write atomics; the worker reads them once per sample in Apply.
#pragma once

#include "MediaGraphHost.h"
#include "PcmLayout.h"

#include <atomic>

class LevelMeter;

class InputMixer : public IAMAudioInputMixer {
public:
    HRESULT STDMETHODCALLTYPE put_Enable(BOOL enable) override;
    HRESULT STDMETHODCALLTYPE get_Enable(BOOL* enable) override;
    HRESULT STDMETHODCALLTYPE put_Mono(BOOL mono) override;
    HRESULT STDMETHODCALLTYPE get_Mono(BOOL* mono) override;
    // E_INVALIDARG outside 0 to 1 (and for a level that is not a number).
    HRESULT STDMETHODCALLTYPE put_MixLevel(double level) override;
    HRESULT STDMETHODCALLTYPE get_MixLevel(double* level) override;
    HRESULT STDMETHODCALLTYPE put_Pan(double pan) override;
    HRESULT STDMETHODCALLTYPE get_Pan(double* pan) override;
    HRESULT STDMETHODCALLTYPE put_Loudness(BOOL loudness) override;
    HRESULT STDMETHODCALLTYPE get_Loudness(BOOL* loudness) override;
    HRESULT STDMETHODCALLTYPE put_Treble(double treble) override;
    HRESULT STDMETHODCALLTYPE get_Treble(double* treble) override;
    HRESULT STDMETHODCALLTYPE get_TrebleRange(double* range) override;
    HRESULT STDMETHODCALLTYPE put_Bass(double bass) override;
    HRESULT STDMETHODCALLTYPE get_Bass(double* bass) override;
    HRESULT STDMETHODCALLTYPE get_BassRange(double* range) override;

    // Worker only: applies mute, mono and level to whole frames of the layout in place,
    // and gives what comes out to the meter.
    void Apply(BYTE* data, DWORD bytes, const PcmLayout& layout, LevelMeter& meter) const;

private:
    std::atomic<bool> enabled_{true};
    std::atomic<bool> mono_{false};
    std::atomic<double> level_{1.0};
};
