#include "DeviceSettings.h"

#include "ScopedSettings.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceSettings, DefaultsAreThePinsFormatAndASineEveryTenMilliseconds) {
    DeviceSettings settings{};
    settings.Format.SampleRate = 1;
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_EQ(settings.Format.SampleRate, 48000u);
    EXPECT_EQ(settings.Format.Channels, 2);
    EXPECT_EQ(settings.Format.BitsPerSample, 16);
    EXPECT_EQ(settings.Signal, SignalKind::Sine);
    EXPECT_EQ(settings.SignalFrequency, 997u);
    EXPECT_EQ(settings.SignalLevel, -6);
    EXPECT_FALSE(settings.Unpaced);
    EXPECT_EQ(settings.PeriodMs, 10u);
    EXPECT_EQ(settings.PeriodFrames(), 480u);
    EXPECT_EQ(settings.BufferMs, 500u);
    EXPECT_TRUE(settings.WavFile.empty());
}

struct ValidCase {
    const wchar_t* variable;
    const wchar_t* value;
    bool (*holds)(const DeviceSettings&);
};

class DeviceSettingsValid : public testing::TestWithParam<ValidCase> {};

TEST_P(DeviceSettingsValid, IsTakenFromTheEnvironment) {
    ScopedVariable variable(GetParam().variable, GetParam().value);
    DeviceSettings settings;
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_TRUE(GetParam().holds(settings));
}

INSTANTIATE_TEST_SUITE_P(
    Values, DeviceSettingsValid,
    testing::Values(
        ValidCase{VN_ENV_SAMPLE_RATE, L"16000", [](const DeviceSettings& s) { return s.Format.SampleRate == 16000; }},
        ValidCase{VN_ENV_SAMPLE_RATE, L"384000", [](const DeviceSettings& s) { return s.Format.SampleRate == 384000; }},
        ValidCase{VN_ENV_CHANNELS, L"1", [](const DeviceSettings& s) { return s.Format.Channels == 1; }},
        ValidCase{VN_ENV_CHANNELS, L"8", [](const DeviceSettings& s) { return s.Format.Channels == 8; }},
        ValidCase{VN_ENV_BITS_PER_SAMPLE, L"8", [](const DeviceSettings& s) { return s.Format.BitsPerSample == 8; }},
        ValidCase{VN_ENV_BITS_PER_SAMPLE, L"24", [](const DeviceSettings& s) { return s.Format.BitsPerSample == 24; }},
        ValidCase{VN_ENV_BITS_PER_SAMPLE, L"32", [](const DeviceSettings& s) { return s.Format.BitsPerSample == 32; }},
        ValidCase{VN_ENV_SIGNAL, VN_SIGNAL_COUNTER, [](const DeviceSettings& s) { return s.Signal == SignalKind::Counter; }},
        ValidCase{VN_ENV_SIGNAL, VN_SIGNAL_SINE, [](const DeviceSettings& s) { return s.Signal == SignalKind::Sine; }},
        ValidCase{VN_ENV_SIGNAL_FREQUENCY, L"440", [](const DeviceSettings& s) { return s.SignalFrequency == 440; }},
        ValidCase{VN_ENV_SIGNAL_LEVEL, L"-20", [](const DeviceSettings& s) { return s.SignalLevel == -20; }},
        ValidCase{VN_ENV_SIGNAL_LEVEL, L"0", [](const DeviceSettings& s) { return s.SignalLevel == 0; }},
        ValidCase{VN_ENV_PACING, VN_PACING_UNPACED, [](const DeviceSettings& s) { return s.Unpaced; }},
        ValidCase{VN_ENV_PERIOD_MS, L"20", [](const DeviceSettings& s) { return s.PeriodFrames() == 960; }},
        ValidCase{VN_ENV_BUFFER_MS, L"20", [](const DeviceSettings& s) { return s.BufferFrames() == 960; }},
        ValidCase{VN_ENV_WAV_FILE, L"C:\\a b.wav", [](const DeviceSettings& s) { return s.WavFile == L"C:\\a b.wav"; }},
        // An empty variable is an unset one.
        ValidCase{VN_ENV_CHANNELS, L"", [](const DeviceSettings& s) { return s.Format.Channels == 2; }}));

struct MalformedCase {
    const wchar_t* variable;
    const wchar_t* value;
};

class DeviceSettingsMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(DeviceSettingsMalformed, FailsInsteadOfGuessing) {
    ScopedVariable variable(GetParam().variable, GetParam().value);
    DeviceSettings settings;
    settings.Format.SampleRate = 12345;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
    EXPECT_EQ(settings.Format.SampleRate, 12345u);
}

INSTANTIATE_TEST_SUITE_P(Values, DeviceSettingsMalformed,
                         testing::Values(MalformedCase{VN_ENV_SAMPLE_RATE, L"48k"},
                                         MalformedCase{VN_ENV_SAMPLE_RATE, L" 48000"},
                                         MalformedCase{VN_ENV_SAMPLE_RATE, L"+48000"},
                                         MalformedCase{VN_ENV_SAMPLE_RATE, L"999"},
                                         MalformedCase{VN_ENV_SAMPLE_RATE, L"384001"},
                                         MalformedCase{VN_ENV_SAMPLE_RATE, L"99999999999999"},
                                         MalformedCase{VN_ENV_CHANNELS, L"0"},
                                         MalformedCase{VN_ENV_CHANNELS, L"9"},
                                         MalformedCase{VN_ENV_CHANNELS, L"-1"},
                                         MalformedCase{VN_ENV_BITS_PER_SAMPLE, L"20"},
                                         MalformedCase{VN_ENV_BITS_PER_SAMPLE, L"16.0"},
                                         MalformedCase{VN_ENV_SIGNAL, L"Sine"},
                                         MalformedCase{VN_ENV_SIGNAL, L"square"},
                                         MalformedCase{VN_ENV_SIGNAL_FREQUENCY, L"24000"},
                                         MalformedCase{VN_ENV_SIGNAL_FREQUENCY, L"0"},
                                         MalformedCase{VN_ENV_SIGNAL_LEVEL, L"1"},
                                         MalformedCase{VN_ENV_SIGNAL_LEVEL, L"-121"},
                                         MalformedCase{VN_ENV_PACING, L"fast"},
                                         MalformedCase{VN_ENV_PERIOD_MS, L"0"},
                                         MalformedCase{VN_ENV_PERIOD_MS, L"1001"},
                                         MalformedCase{VN_ENV_PERIOD_MS, L"300"},
                                         MalformedCase{VN_ENV_BUFFER_MS, L"19"},
                                         MalformedCase{VN_ENV_BUFFER_MS, L"-"}));

TEST(DeviceSettingsRegistry, NumbersAsDwordOrTextAndWordsAsText) {
    ScopedRegistryValue rate(VN_REG_SAMPLE_RATE, 44100u);
    ScopedRegistryValue channels(VN_REG_CHANNELS, std::wstring(L"1"));
    ScopedRegistryValue level(VN_REG_SIGNAL_LEVEL, static_cast<DWORD>(-12));
    ScopedRegistryValue signal(VN_REG_SIGNAL, std::wstring(VN_SIGNAL_COUNTER));
    ScopedRegistryValue file(VN_REG_WAV_FILE, std::wstring(L"C:\\take.wav"));
    DeviceSettings settings;
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_EQ(settings.Format.SampleRate, 44100u);
    EXPECT_EQ(settings.Format.Channels, 1);
    EXPECT_EQ(settings.SignalLevel, -12);
    EXPECT_EQ(settings.Signal, SignalKind::Counter);
    EXPECT_EQ(settings.WavFile, L"C:\\take.wav");
}

TEST(DeviceSettingsRegistry, TheEnvironmentOverridesTheRegistry) {
    ScopedRegistryValue rate(VN_REG_SAMPLE_RATE, 44100u);
    ScopedVariable variable(VN_ENV_SAMPLE_RATE, L"22050");
    DeviceSettings settings;
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_EQ(settings.Format.SampleRate, 22050u);
}

TEST(DeviceSettingsRegistry, AValidVariableDoesNotHideAMalformedRegistryValueOfAnotherSetting) {
    ScopedRegistryValue channels(VN_REG_CHANNELS, std::wstring(L"two"));
    ScopedVariable variable(VN_ENV_SAMPLE_RATE, L"22050");
    DeviceSettings settings;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
}

TEST(DeviceSettingsRegistry, ValuesOfAnUnusableTypeAreMalformed) {
    const BYTE raw[] = {1, 2, 3};
    ScopedRegistryValue binary(VN_REG_CHANNELS, REG_BINARY, raw, sizeof raw);
    DeviceSettings settings;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
}

TEST(DeviceSettingsRegistry, AWordAsDwordIsMalformed) {
    ScopedRegistryValue pacing(VN_REG_PACING, 1u);
    DeviceSettings settings;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
}

}  // namespace
