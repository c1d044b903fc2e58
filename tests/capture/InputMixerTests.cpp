// IAMAudioInputMixer on the capture-device filter, in the platform's graph: the level
// as a gain on the delivered samples in every integer PCM format, the mute that keeps
// time, mono, and what a software source does not offer.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"
#include "Timing.h"

#include <cmath>

namespace {

// The counter signal's frame i, with the level applied as a host would expect it: each
// sample (8-bit unsigned around 128, the wider sizes little-endian signed) scaled by
// the level and rounded, and in mono the mean of the channels on each.
std::vector<BYTE> ExpectedFrame(UINT64 frame, WORD channels, WORD bits, double level, bool mono) {
    const WORD sampleBytes = bits / 8;
    std::vector<BYTE> bytes(static_cast<size_t>(channels) * sampleBytes);
    for (size_t i = 0; i < bytes.size() && i < 8; ++i) bytes[i] = static_cast<BYTE>(frame >> (8 * i));
    std::vector<LONGLONG> values(channels);
    LONGLONG sum = 0;
    for (WORD c = 0; c < channels; ++c) {
        LONGLONG value = 0;
        for (WORD b = 0; b < sampleBytes; ++b) value |= static_cast<LONGLONG>(bytes[c * sampleBytes + b]) << (8 * b);
        if (bits == 8) {
            value -= 128;
        } else if (value >= (1LL << (bits - 1))) {
            value -= 1LL << bits;
        }
        values[c] = value;
        sum += value;
    }
    for (WORD c = 0; c < channels; ++c) {
        LONGLONG value = std::llround(static_cast<double>(mono ? sum / channels : values[c]) * level);
        if (bits == 8) value += 128;
        for (WORD b = 0; b < sampleBytes; ++b) bytes[c * sampleBytes + b] = static_cast<BYTE>(value >> (8 * b));
    }
    return bytes;
}

class InputMixerTest : public CaptureDeviceInterfaceTest<IAMAudioInputMixer, IID_IAMAudioInputMixer, false> {
protected:
    void UseFormat(WORD channels, WORD bits) {
        CMediaTypeRecord type;
        MakeExtensibleType(&type, 48000, channels, bits, DefaultChannelMask(channels));
        ASSERT_EQ(pin->SetFormat(&type), S_OK);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }
    // A few samples of a run, stopped.
    void Capture() {
        ASSERT_TRUE(SUCCEEDED(Run()));
        ASSERT_TRUE(grabbed.WaitFor(3, kHangGuardMs));
        ASSERT_EQ(Stop(), S_OK);
    }
    testing::AssertionResult IsLevelledCounter(WORD channels, WORD bits, double level, bool mono) {
        const std::vector<BYTE> delivered = Concatenate(grabbed.samples);
        const size_t frameBytes = static_cast<size_t>(channels) * bits / 8;
        if (delivered.empty() || delivered.size() % frameBytes != 0) return testing::AssertionFailure() << "no frames";
        for (size_t frame = 0; frame * frameBytes < delivered.size(); ++frame) {
            const std::vector<BYTE> expected = ExpectedFrame(frame, channels, bits, level, mono);
            if (!std::equal(expected.begin(), expected.end(), delivered.begin() + frame * frameBytes)) {
                return testing::AssertionFailure() << "frame " << frame << " differs";
            }
        }
        return testing::AssertionSuccess() << delivered.size() / frameBytes << " frames";
    }
};

struct LevelCase {
    const char* name;
    WORD bits;
    double level;
};

class LevelTest : public InputMixerTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, ScalesEverySampleWithinItsRange) {
    const LevelCase& levelled = GetParam();
    ASSERT_NO_FATAL_FAILURE(UseFormat(2, levelled.bits));
    ASSERT_EQ(tested->put_MixLevel(levelled.level), S_OK);
    double level = -1;
    ASSERT_EQ(tested->get_MixLevel(&level), S_OK);
    EXPECT_EQ(level, levelled.level);
    ASSERT_NO_FATAL_FAILURE(Capture());
    EXPECT_TRUE(IsLevelledCounter(2, levelled.bits, levelled.level, false));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LevelTest,
    testing::Values(LevelCase{"Unsigned8AtOne", 8, 1.0}, LevelCase{"Unsigned8AtHalf", 8, 0.5},
                    LevelCase{"Signed16AtOne", 16, 1.0}, LevelCase{"Signed16AtAThird", 16, 1.0 / 3},
                    LevelCase{"Signed16AtZero", 16, 0.0}, LevelCase{"Signed24AtOne", 24, 1.0},
                    LevelCase{"Signed24AtNineTenths", 24, 0.9}, LevelCase{"Signed32AtOne", 32, 1.0},
                    LevelCase{"Signed32AtAlmostOne", 32, 0.999999}),
    CaseName());

TEST_F(InputMixerTest, OneIsExactlyWhatTheDeviceDelivers) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Capture());
    EXPECT_TRUE(IsCounterRun(Concatenate(grabbed.samples), 0, 4));
}

TEST_F(InputMixerTest, DisabledDeliversSilenceAndKeepsTime) {
    ASSERT_NO_FATAL_FAILURE(UseFormat(2, 8));
    ASSERT_EQ(tested->put_Enable(FALSE), S_OK);
    BOOL enabled = TRUE;
    ASSERT_EQ(tested->get_Enable(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    ASSERT_NO_FATAL_FAILURE(Capture());
    REFERENCE_TIME expected = 0;
    for (const auto& sample : grabbed.samples) {
        EXPECT_EQ(sample.start, expected);
        EXPECT_EQ(sample.end - sample.start, static_cast<REFERENCE_TIME>(sample.bytes.size()) * 10000000 / 96000);
        expected = sample.end;
        // 8-bit silence is the middle of the range.
        for (BYTE value : sample.bytes) ASSERT_EQ(value, 128);
    }
}

TEST_F(InputMixerTest, MonoPutsTheMeanOnEveryChannel) {
    ASSERT_NO_FATAL_FAILURE(UseFormat(2, 16));
    ASSERT_EQ(tested->put_Mono(TRUE), S_OK);
    ASSERT_EQ(tested->put_MixLevel(0.5), S_OK);
    BOOL mono = FALSE;
    ASSERT_EQ(tested->get_Mono(&mono), S_OK);
    EXPECT_TRUE(mono);
    ASSERT_NO_FATAL_FAILURE(Capture());
    EXPECT_TRUE(IsLevelledCounter(2, 16, 0.5, true));
}

TEST_F(InputMixerTest, IsTheFiltersAndNotThePins) {
    ComPtr<IAMAudioInputMixer> onPin;
    EXPECT_EQ(Pin()->QueryInterface(IID_IAMAudioInputMixer, onPin.put_void()), E_NOINTERFACE);
    ComPtr<IBaseFilter> back;
    ASSERT_EQ(tested->QueryInterface(IID_IBaseFilter, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), Filter());
}

struct RefusedLevelCase {
    const char* name;
    double level;
    HRESULT result;
};

class RefusedLevelTest : public InputMixerTest, public testing::WithParamInterface<RefusedLevelCase> {};

TEST_P(RefusedLevelTest, IsRefusedAndChangesNothing) {
    ASSERT_EQ(tested->put_MixLevel(0.25), S_OK);
    EXPECT_EQ(tested->put_MixLevel(GetParam().level), GetParam().result);
    double level = -1;
    ASSERT_EQ(tested->get_MixLevel(&level), S_OK);
    EXPECT_EQ(level, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Levels, RefusedLevelTest,
                         testing::Values(RefusedLevelCase{"BelowZero", -0.01, E_INVALIDARG},
                                         RefusedLevelCase{"AboveOne", 1.01, E_INVALIDARG},
                                         RefusedLevelCase{"NotANumber", std::nan(""), E_INVALIDARG},
                                         RefusedLevelCase{"Infinite", HUGE_VAL, E_INVALIDARG},
                                         RefusedLevelCase{"AutomaticGain", AMF_AUTOMATICGAIN, E_NOTIMPL}),
                         CaseName());

TEST_F(InputMixerTest, WhatASoftwareSourceHasNotIsNotImplemented) {
    double value = 0;
    BOOL flag = FALSE;
    EXPECT_EQ(tested->put_Pan(0.0), E_NOTIMPL);
    EXPECT_EQ(tested->get_Pan(&value), E_NOTIMPL);
    EXPECT_EQ(tested->put_Loudness(TRUE), E_NOTIMPL);
    EXPECT_EQ(tested->get_Loudness(&flag), E_NOTIMPL);
    EXPECT_EQ(tested->put_Treble(0.0), E_NOTIMPL);
    EXPECT_EQ(tested->get_Treble(&value), E_NOTIMPL);
    EXPECT_EQ(tested->get_TrebleRange(&value), E_NOTIMPL);
    EXPECT_EQ(tested->put_Bass(0.0), E_NOTIMPL);
    EXPECT_EQ(tested->get_Bass(&value), E_NOTIMPL);
    EXPECT_EQ(tested->get_BassRange(&value), E_NOTIMPL);
}

TEST_F(InputMixerTest, TheReadingsWantAPlaceForTheAnswer) {
    EXPECT_EQ(tested->get_Enable(nullptr), E_POINTER);
    EXPECT_EQ(tested->get_Mono(nullptr), E_POINTER);
    EXPECT_EQ(tested->get_MixLevel(nullptr), E_POINTER);
}

}  // namespace
