/*
 * Checks how ReadSettings builds a DeviceSettings from defaults, environment variables and
 * registry values, and how it refuses bad ones. Tables pair a stored value with either a predicate
 * on the result or the expected VN_E_BAD_SETTING. Scoped helpers set a variable or registry value
 * for the length of one test, so they must be alive while the settings are read. The byte builders
 * lay out registry data by hand, so that types and lengths that do not suit a setting can be
 * stored as well. The final test uses ReadSetting, which reports one setting with its origin.
 */
#include "DeviceSettings.h"

#include "CaseName.h"
#include "ScopedSettings.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(DeviceSettings, DefaultsAreThePinsFormatAndASineEveryTenMilliseconds) {
    DeviceSettings settings{};
    // A wrong rate is put in first, so the 48000 below can only come from ReadSettings writing the
    // default.
    settings.Format.SampleRate = 1;
    // The defaults show only if neither the environment nor the registry holds a setting when this
    // test runs.
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_EQ(settings.Format.SampleRate, 48000u);
    EXPECT_EQ(settings.Format.Channels, 2);
    EXPECT_EQ(settings.Format.BitsPerSample, 16);
    EXPECT_EQ(settings.Signal, SignalKind::Sine);
    EXPECT_EQ(settings.SignalFrequency, 997u);
    EXPECT_EQ(settings.SignalLevel, -6);
    EXPECT_FALSE(settings.Unpaced);
    EXPECT_FALSE(settings.PreciseWait);
    EXPECT_EQ(settings.PeriodMs, 10u);
    // 48000 frames a second for 10 ms is 480 frames.
    EXPECT_EQ(settings.PeriodFrames(), 480u);
    EXPECT_EQ(settings.BufferMs, 500u);
    EXPECT_TRUE(settings.WavFile.empty());
}

struct ValidCase {
    const wchar_t* variable;
    const wchar_t* value;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    bool (*holds)(const DeviceSettings&);
};

class DeviceSettingsValid : public testing::TestWithParam<ValidCase> {};

TEST_P(DeviceSettingsValid, IsTakenFromTheEnvironment) {
    // Must be constructed before ReadSettings runs, and stays in force until the test ends.
    ScopedVariable variable(GetParam().variable, GetParam().value);
    DeviceSettings settings;
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_TRUE(GetParam().holds(settings));
}

// Several rows sit on a limit: 384000 is accepted while 384001 is refused in the malformed table,
// and likewise 8 channels against 9 and a level of 0 against 1. A period of 20 ms gives 48000 * 20
// / 1000 = 960 frames. A buffer of 20 ms is just two default periods of 10 ms, the least that is
// accepted.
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
        ValidCase{VN_ENV_PACING_WAIT, VN_PACING_WAIT_PRECISE, [](const DeviceSettings& s) { return s.PreciseWait; }},
        ValidCase{VN_ENV_PACING_WAIT, VN_PACING_WAIT_TIMER, [](const DeviceSettings& s) { return !s.PreciseWait; }},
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
    // A value that no default gives. Finding it unchanged after the failure shows that a refused
    // read leaves the caller's format alone.
    settings.Format.SampleRate = 12345;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
    EXPECT_EQ(settings.Format.SampleRate, 12345u);
}

// Numbers must be digits with at most a minus sign: a leading space, a plus, a unit or a decimal
// point is refused, and words must match in case. Some rows fail only against another setting's
// default: a tone of 24000 is not below half of 48000, a period of 300 needs a buffer of 600 but
// has 500, and a buffer of 19 is less than two periods of 10. The 14-digit rate does not fit in 32
// bits, so it must not wrap into the valid range.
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
                                         MalformedCase{VN_ENV_PACING_WAIT, L"spin"},
                                         MalformedCase{VN_ENV_PACING_WAIT, L"Precise"},
                                         MalformedCase{VN_ENV_PERIOD_MS, L"0"},
                                         MalformedCase{VN_ENV_PERIOD_MS, L"1001"},
                                         MalformedCase{VN_ENV_PERIOD_MS, L"300"},
                                         MalformedCase{VN_ENV_BUFFER_MS, L"19"},
                                         MalformedCase{VN_ENV_BUFFER_MS, L"-"}));

TEST(DeviceSettingsRegistry, NumbersAsDwordOrTextAndWordsAsText) {
    ScopedRegistryValue rate(VN_REG_SAMPLE_RATE, 44100u);
    ScopedRegistryValue channels(VN_REG_CHANNELS, std::wstring(L"1"));
    // Stored as the unsigned 0xFFFFFFF4; the reader must take the DWORD as signed to get -12 back.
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
    // Both sources hold a valid rate, so the result shows which one wins and not merely which one
    // can be read.
    ScopedVariable variable(VN_ENV_SAMPLE_RATE, L"22050");
    DeviceSettings settings;
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_EQ(settings.Format.SampleRate, 22050u);
}

TEST(DeviceSettingsRegistry, AValidVariableDoesNotHideAMalformedRegistryValueOfAnotherSetting) {
    ScopedRegistryValue channels(VN_REG_CHANNELS, std::wstring(L"two"));
    // Precedence works setting by setting: a rate from the environment does not stop the channel
    // count from being looked up in the registry, where the text is no number.
    ScopedVariable variable(VN_ENV_SAMPLE_RATE, L"22050");
    DeviceSettings settings;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
}

TEST(DeviceSettingsRegistry, ValuesOfAnUnusableTypeAreMalformed) {
    const BYTE raw[] = {1, 2, 3};
    // Three raw bytes under a number setting. The value exists, so it is refused and not treated
    // as unset.
    ScopedRegistryValue binary(VN_REG_CHANNELS, REG_BINARY, raw, sizeof raw);
    DeviceSettings settings;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
}

TEST(DeviceSettingsRegistry, AWordAsDwordIsMalformed) {
    // Pacing is chosen by a word, so a number stored for it is refused and is not taken as an
    // index or a flag.
    ScopedRegistryValue pacing(VN_REG_PACING, 1u);
    DeviceSettings settings;
    EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
}

// A registry value of each type: read as the library reads that type, or refused.
struct RegistryTypeCase {
    const char* name;
    const wchar_t* value;
    DWORD type;
    // The bytes just as they are stored, with terminating zeros where the type has them, so a row
    // can also hold data too short for its type.
    std::vector<BYTE> data;
    bool (*holds)(const DeviceSettings&);  // null: refused with VN_E_BAD_SETTING
};

// Includes the terminating zero: "44100" gives 6 characters, 12 bytes on Windows.
std::vector<BYTE> TextBytes(const std::wstring& text) {
    std::vector<BYTE> bytes((text.size() + 1) * sizeof(wchar_t));
    memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

// A list of strings: each with its zero, then one more.
std::vector<BYTE> MultiTextBytes(const std::wstring& text) {
    std::vector<BYTE> bytes = TextBytes(text);
    // The resize fills with zeros, which adds the empty string that ends the list: 14 bytes for
    // "44100".
    bytes.resize(bytes.size() + sizeof(wchar_t));
    return bytes;
}

// Copies the number in memory order, which on Windows is the little-endian layout that REG_DWORD
// uses.
std::vector<BYTE> NumberBytes(DWORD number) {
    std::vector<BYTE> bytes(sizeof number);
    memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

// 44100 is 0xAC44 and becomes 00 00 AC 44. Read as an ordinary DWORD these bytes would give
// 1152122880, so the type has to be looked at before the data.
std::vector<BYTE> BigEndianBytes(DWORD number) {
    return {static_cast<BYTE>(number >> 24), static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 8),
            static_cast<BYTE>(number)};
}

// Eight bytes in memory order. The value would fit in a DWORD, so its row is refused for the type
// and not for the size of the number.
std::vector<BYTE> QuadBytes(UINT64 number) {
    std::vector<BYTE> bytes(sizeof number);
    memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

// Named between percent signs in the path rows below, so the two spellings must stay the same.
const wchar_t kFolderVariable[] = L"VNINTRFC_TEST_TAKES";

class DeviceSettingsRegistryType : public testing::TestWithParam<RegistryTypeCase> {
protected:
    // A fixture member, so the variable is defined before the test body runs and is still there
    // when ReadSettings expands a path.
    ScopedVariable folder{kFolderVariable, L"C:\\takes"};
};

TEST_P(DeviceSettingsRegistryType, IsReadAsItsTypeSaysOrRefused) {
    const RegistryTypeCase& row = GetParam();
    // The exact byte count goes with the data; that is how the short DWORD row stores two bytes
    // under a four-byte type.
    ScopedRegistryValue value(row.value, row.type, row.data.data(), static_cast<DWORD>(row.data.size()));
    DeviceSettings settings;
    if (row.holds == nullptr) {
        EXPECT_EQ(ReadSettings(&settings), VN_E_BAD_SETTING);
        // A refused row has no predicate to call, so the test must end here.
        return;
    }
    ASSERT_EQ(ReadSettings(&settings), S_OK);
    EXPECT_TRUE(row.holds(settings));
}

// Rows for one value differ in type alone, so the type decides the outcome. As REG_SZ the path
// keeps its percent signs; as REG_EXPAND_SZ it becomes C:\takes\take.wav, and an undefined
// variable in it is an error. The short DWORD holds only the two low bytes of 44100 and is
// refused. Empty text counts as unset in both text types, which gives 48000 for the rate and no
// path for the file.
INSTANTIATE_TEST_SUITE_P(
    Types, DeviceSettingsRegistryType,
    testing::Values(
        RegistryTypeCase{"RateAsDword", L"SampleRate", REG_DWORD, NumberBytes(44100),
                         [](const DeviceSettings& s) { return s.Format.SampleRate == 44100; }},
        RegistryTypeCase{"RateAsText", L"SampleRate", REG_SZ, TextBytes(L"44100"),
                         [](const DeviceSettings& s) { return s.Format.SampleRate == 44100; }},
        RegistryTypeCase{"RateAsExpandableText", L"SampleRate", REG_EXPAND_SZ, TextBytes(L"44100"),
                         [](const DeviceSettings& s) { return s.Format.SampleRate == 44100; }},
        RegistryTypeCase{"RateAsBigEndianDword", L"SampleRate", REG_DWORD_BIG_ENDIAN, BigEndianBytes(44100), nullptr},
        RegistryTypeCase{"RateAsTextList", L"SampleRate", REG_MULTI_SZ, MultiTextBytes(L"44100"), nullptr},
        RegistryTypeCase{"RateAsQword", L"SampleRate", REG_QWORD, QuadBytes(44100), nullptr},
        RegistryTypeCase{"RateAsShortDword", L"SampleRate", REG_DWORD, {0x44, 0xAC}, nullptr},
        RegistryTypeCase{"RateAsNone", L"SampleRate", REG_NONE, {}, nullptr},
        RegistryTypeCase{"WordAsExpandableText", L"Signal", REG_EXPAND_SZ, TextBytes(L"counter"),
                         [](const DeviceSettings& s) { return s.Signal == SignalKind::Counter; }},
        RegistryTypeCase{"WordAsTextList", L"Signal", REG_MULTI_SZ, MultiTextBytes(L"counter"), nullptr},
        RegistryTypeCase{"PathAsText", L"WavFile", REG_SZ, TextBytes(L"%VNINTRFC_TEST_TAKES%\\take.wav"),
                         [](const DeviceSettings& s) { return s.WavFile == L"%VNINTRFC_TEST_TAKES%\\take.wav"; }},
        RegistryTypeCase{"PathAsExpandableText", L"WavFile", REG_EXPAND_SZ,
                         TextBytes(L"%VNINTRFC_TEST_TAKES%\\take.wav"),
                         [](const DeviceSettings& s) { return s.WavFile == L"C:\\takes\\take.wav"; }},
        RegistryTypeCase{"PathWithAnUndefinedVariable", L"WavFile", REG_EXPAND_SZ,
                         TextBytes(L"%VNINTRFC_TEST_UNDEFINED%\\take.wav"), nullptr},
        RegistryTypeCase{"EmptyRateIsUnset", L"SampleRate", REG_SZ, TextBytes(L""),
                         [](const DeviceSettings& s) { return s.Format.SampleRate == 48000; }},
        RegistryTypeCase{"EmptyPathIsUnset", L"WavFile", REG_SZ, TextBytes(L""),
                         [](const DeviceSettings& s) { return s.WavFile.empty(); }},
        RegistryTypeCase{"EmptyExpandablePathIsUnset", L"WavFile", REG_EXPAND_SZ, TextBytes(L""),
                         [](const DeviceSettings& s) { return s.WavFile.empty(); }},
        RegistryTypeCase{"PathAsTextList", L"WavFile", REG_MULTI_SZ, MultiTextBytes(L"C:\\take.wav"), nullptr},
        RegistryTypeCase{"PathAsBinary", L"WavFile", REG_BINARY, TextBytes(L"C:\\take.wav"), nullptr}),
    CaseName());

// The value at fault is reported as it is stored, so that the variable it names shows.
TEST(DeviceSettingsRegistry, ReportsAnUndefinedVariableAsStored) {
    const std::wstring stored = L"%VNINTRFC_TEST_UNDEFINED%\\take.wav";
    const std::vector<BYTE> data = TextBytes(stored.c_str());
    ScopedRegistryValue value(L"WavFile", REG_EXPAND_SZ, data.data(), static_cast<DWORD>(data.size()));
    SettingReading reading;
    // The setting is asked for by its environment name, though its value lies in the registry;
    // Origin tells where it was found.
    EXPECT_EQ(ReadSetting(VN_ENV_WAV_FILE, &reading), VN_E_BAD_SETTING);
    EXPECT_EQ(reading.Origin, VN_ORIGIN_REGISTRY);
    EXPECT_EQ(reading.Value, stored);
}

}  // namespace
