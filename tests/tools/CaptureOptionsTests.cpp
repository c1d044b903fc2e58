/*
 * Checks the command line of the capture tool as plain data, without opening a device. Tables of
 * arguments go through ParseCaptureOptions: one table compares the whole resulting structure,
 * another looks for a part of the error message. Further tables check how a source text maps to an
 * open value and back, and which parsed options need sound. The last tests read the usage text
 * itself for its layout and its option names. To cover a new option, extend the tables and
 * ExpectSameOptions together.
 */
#include "CaptureOptions.h"
#include "VNIntrfc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// One accepted command line. Expected edits a default CaptureOptions, so a row states just what
// differs from the defaults, and a changed default does not need every row rewritten.
struct ParseCase {
    const char* Label;
    std::vector<std::wstring> Arguments;
    std::function<void(CaptureOptions&)> Expected;  // applied to the defaults
};

// gtest finds this by argument lookup, so it must stay in the namespace of ParseCase. Without it a
// failure would print the raw bytes of the row.
void PrintTo(const ParseCase& value, std::ostream* out) { *out << value.Label; }

// Compares field by field with EXPECT, so one run reports all the differences. A field added to
// CaptureOptions goes unnoticed by the tables until it gets a line here.
void ExpectSameOptions(const CaptureOptions& actual, const CaptureOptions& expected) {
    EXPECT_EQ(actual.DeviceName, expected.DeviceName);
    EXPECT_EQ(actual.OpenValue, expected.OpenValue);
    EXPECT_EQ(actual.DurationSeconds, expected.DurationSeconds);
    EXPECT_EQ(actual.SampleRate, expected.SampleRate);
    EXPECT_EQ(actual.Channels, expected.Channels);
    EXPECT_EQ(actual.BitsPerSample, expected.BitsPerSample);
    EXPECT_EQ(actual.SilenceSeconds, expected.SilenceSeconds);
    EXPECT_EQ(actual.List, expected.List);
    EXPECT_EQ(actual.Monitor, expected.Monitor);
    EXPECT_EQ(actual.Help, expected.Help);
    EXPECT_EQ(actual.Check, expected.Check);
    EXPECT_EQ(actual.OutputPath, expected.OutputPath);
    EXPECT_EQ(actual.IgnoredByList, expected.IgnoredByList);
}

class ParseAccepts : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseAccepts, GivesTheOptions) {
    CaptureOptions expected;
    GetParam().Expected(expected);
    CaptureOptions parsed;
    std::wstring error;
    // ASSERT ends the test here, since comparing the options after a refusal would only add noise.
    // PrintToString is needed because a narrow stream does not print a std::wstring.
    ASSERT_TRUE(ParseCaptureOptions(GetParam().Arguments, &parsed, &error)) << testing::PrintToString(error);
    ExpectSameOptions(parsed, expected);
}

// Between them the rows cover both spellings of an option, the value after a space or after =, and
// the output file before or after the options.
INSTANTIATE_TEST_SUITE_P(
    CaptureOptions, ParseAccepts,
    testing::Values(
        ParseCase{"no arguments: 5 s of the default device to capture.wav", {}, [](CaptureOptions&) {}},
        ParseCase{"test signal to a file",
                  {L"--device", L"test", L"out.wav"},
                  [](CaptureOptions& o) {
                      // A device option fills two fields: the text as it was typed and the open
                      // value it maps to. Rows with a device therefore set both.
                      o.DeviceName = L"test";
                      o.OpenValue = VN_SOURCE_TEST_SIGNAL;
                      o.OutputPath = L"out.wav";
                  }},
        ParseCase{"short options and = values",
                  {L"-d=wav", L"-t", L"2.5", L"-r", L"44100", L"-c=1", L"-b", L"8", L"-s", L"0.25"},
                  [](CaptureOptions& o) {
                      o.DeviceName = L"wav";
                      o.OpenValue = VN_SOURCE_WAV_FILE;
                      o.DurationSeconds = 2.5;
                      o.SampleRate = 44100;
                      o.Channels = 1;
                      o.BitsPerSample = 8;
                      o.SilenceSeconds = 0.25;
                  }},
        ParseCase{"long options",
                  {L"--rate=96000", L"--channels", L"6", L"--bits=24", L"--duration=0", L"--silence", L"1"},
                  [](CaptureOptions& o) {
                      o.SampleRate = 96000;
                      o.Channels = 6;
                      o.BitsPerSample = 24;
                      // Zero is a valid duration and means until Ctrl+C, as the refusal message
                      // for -t says.
                      o.DurationSeconds = 0;
                      o.SilenceSeconds = 1;
                  }},
        ParseCase{"an active device and the output first",
                  {L"C:\\audio\\take 1.wav", L"--device", L"device:2"},
                  [](CaptureOptions& o) {
                      // The file name comes first here and contains a space; it arrives as one
                      // argument and must be kept whole.
                      o.DeviceName = L"device:2";
                      o.OpenValue = VN_SOURCE_DEVICE(2);
                      o.OutputPath = L"C:\\audio\\take 1.wav";
                  }},
        ParseCase{"a raw open value", {L"-d", L"0x101"}, [](CaptureOptions& o) {
                      // The name keeps the typed text and is not turned into device:1, although
                      // 0x101 is the same open value.
                      o.DeviceName = L"0x101";
                      o.OpenValue = 0x101;
                  }},
        ParseCase{"monitor without a file", {L"--monitor", L"-d", L"signal"}, [](CaptureOptions& o) {
                      o.Monitor = true;
                      // The word signal is a second name for the test signal; the typed word is
                      // what DeviceName keeps.
                      o.DeviceName = L"signal";
                      o.OpenValue = VN_SOURCE_TEST_SIGNAL;
                  }},
        ParseCase{"list", {L"--list"}, [](CaptureOptions& o) { o.List = true; }},
        ParseCase{"list with the format options it uses and those it ignores",
                  {L"--list", L"-r", L"16000", L"take.wav", L"-t", L"3", L"--device=test", L"-s", L"1"},
                  [](CaptureOptions& o) {
                      // Options that a listing has no use for are still parsed and stored, not
                      // refused, and are reported through IgnoredByList.
                      o.List = true;
                      o.SampleRate = 16000;
                      o.OutputPath = L"take.wav";
                      o.DurationSeconds = 3;
                      o.DeviceName = L"test";
                      o.OpenValue = VN_SOURCE_TEST_SIGNAL;
                      o.SilenceSeconds = 1;
                      // The entries follow the order of the arguments. A file appears in quotes,
                      // an option as it was typed and without its value, so --device=test gives
                      // --device. The rate is missing because the listing uses it.
                      o.IgnoredByList = {L"'take.wav'", L"-t", L"--device", L"-s"};
                  }},
        ParseCase{"check", {L"--check", L"-d", L"test"}, [](CaptureOptions& o) {
                      o.Check = true;
                      o.DeviceName = L"test";
                      o.OpenValue = VN_SOURCE_TEST_SIGNAL;
                  }},
        ParseCase{"seconds in decimal notations",
                  {L"-t", L"1e3", L"-s", L".25"},
                  [](CaptureOptions& o) {
                      // An exponent and a missing leading zero are both decimal notation: 1e3 is
                      // 1000 and .25 is 0.25.
                      o.DurationSeconds = 1000;
                      o.SilenceSeconds = 0.25;
                  }},
        ParseCase{"a file name that starts with - after --",
                  {L"-t", L"1", L"--", L"-take.wav"},
                  [](CaptureOptions& o) {
                      o.DurationSeconds = 1;
                      // After -- an argument is a file name even if it starts with a dash; without
                      // it this one would be read as an option.
                      o.OutputPath = L"-take.wav";
                  }},
        ParseCase{"a lone - after -- is a file name", {L"--", L"-"}, [](CaptureOptions& o) { o.OutputPath = L"-"; }},
        ParseCase{"a flag given twice changes nothing", {L"--list", L"-l"}, [](CaptureOptions& o) { o.List = true; }},
        ParseCase{"silence beyond any duration: the whole capture is silent",
                  {L"-s", L"1e9"},
                  [](CaptureOptions& o) { o.SilenceSeconds = 1e9; }},
        ParseCase{"help in its spellings", {L"-h", L"--help", L"/?", L"-?"}, [](CaptureOptions& o) { o.Help = true; }},
        ParseCase{"the extremes of the ranges",
                  {L"-r", L"1000", L"-c", L"8", L"-b", L"32", L"-t", L"10000000"},
                  [](CaptureOptions& o) {
                      // The lowest rate next to the highest channel count, sample size and
                      // duration. The refusal table holds the neighbours just outside: 999 Hz, 9
                      // channels, 40 bits and 10000001 seconds.
                      o.SampleRate = 1000;
                      o.Channels = 8;
                      o.BitsPerSample = 32;
                      o.DurationSeconds = 1e7;
                  }}));

// One refused command line. MessagePart is a substring, so a row can pin the whole wording or only
// the part that quotes the bad value.
struct RefusalCase {
    const char* Label;
    std::vector<std::wstring> Arguments;
    const wchar_t* MessagePart;
};

void PrintTo(const RefusalCase& value, std::ostream* out) { *out << value.Label; }

class ParseRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(ParseRefuses, WithAMessageThatNamesTheFault) {
    CaptureOptions options;
    // A marker that a failed parse must leave alone: the parser may not hand back half-filled
    // options, even when the arguments before the fault were good.
    options.OutputPath = L"untouched";
    std::wstring error;
    EXPECT_FALSE(ParseCaptureOptions(GetParam().Arguments, &options, &error));
    EXPECT_NE(error.find(GetParam().MessagePart), std::wstring::npos) << testing::PrintToString(error);
    EXPECT_EQ(options.OutputPath, L"untouched");
}

// For each numeric option at least one row spells out the accepted range, and other rows check
// only the quoted value. Messages name the option as the user typed it, so -t 2 with --duration=3
// is reported under both spellings. An empty value after = is a bad value, while an option at the
// end of the line is a missing one. The number rows also refuse what a lenient C conversion would
// accept: signs, trailing text, hexadecimal, inf, nan, and 1e400, which overflows a double.
INSTANTIATE_TEST_SUITE_P(
    CaptureOptions, ParseRefuses,
    testing::Values(
        RefusalCase{"unknown option", {L"--loud"}, L"unknown option '--loud'"},
        RefusalCase{"unknown option with a value", {L"--loud=3"}, L"unknown option '--loud'"},
        RefusalCase{"missing value", {L"--rate"}, L"--rate needs a value"},
        RefusalCase{"empty value", {L"--rate="}, L"--rate takes a sample rate from 1000 to 384000 Hz, not ''"},
        RefusalCase{"rate not a number", {L"-r", L"fast"}, L"-r takes a sample rate from 1000 to 384000 Hz, not 'fast'"},
        RefusalCase{"rate too low", {L"--rate", L"999"}, L"not '999'"},
        RefusalCase{"rate too high", {L"--rate", L"384001"}, L"not '384001'"},
        RefusalCase{"rate with a sign", {L"--rate", L"+48000"}, L"not '+48000'"},
        RefusalCase{"rate with trailing text", {L"--rate", L"48000Hz"}, L"not '48000Hz'"},
        RefusalCase{"no channels", {L"--channels", L"0"}, L"--channels takes 1 to 8 channels, not '0'"},
        RefusalCase{"nine channels", {L"-c", L"9"}, L"-c takes 1 to 8 channels, not '9'"},
        RefusalCase{"12 bits", {L"--bits", L"12"}, L"--bits takes 8, 16, 24 or 32 bits, not '12'"},
        RefusalCase{"40 bits", {L"--bits", L"40"}, L"not '40'"},
        RefusalCase{"negative duration", {L"--duration", L"-1"}, L"--duration takes decimal seconds from 0"},
        RefusalCase{"hexadecimal duration", {L"-t", L"0x10"}, L"-t takes decimal seconds from 0 (until Ctrl+C) to 10000000, not '0x10'"},
        RefusalCase{"hexadecimal float duration", {L"-t", L"0x1p4"}, L"not '0x1p4'"},
        RefusalCase{"infinity as duration", {L"-t", L"inf"}, L"not 'inf'"},
        RefusalCase{"a lone point", {L"-t", L"."}, L"not '.'"},
        RefusalCase{"an exponent without digits", {L"-t", L"1e"}, L"not '1e'"},
        RefusalCase{"duration not a number", {L"-t", L"nan"}, L"not 'nan'"},
        RefusalCase{"infinite duration", {L"-t", L"1e400"}, L"not '1e400'"},
        RefusalCase{"duration too long", {L"-t", L"10000001"}, L"not '10000001'"},
        RefusalCase{"negative silence", {L"--silence=-0.5"}, L"--silence takes decimal seconds of leading silence, not '-0.5'"},
        RefusalCase{"hexadecimal silence", {L"-s", L"0x2"}, L"not '0x2'"},
        RefusalCase{"check with a value", {L"--check=1"}, L"option --check takes no value"},
        RefusalCase{"unknown device", {L"--device", L"usb"}, L"unknown device 'usb'"},
        RefusalCase{"open value 0", {L"-d", L"0"}, L"unknown device '0'"},
        RefusalCase{"device without a number", {L"-d", L"device:"}, L"unknown device 'device:'"},
        RefusalCase{"device with a bad number", {L"-d", L"device:x"}, L"unknown device 'device:x'"},
        RefusalCase{"two output files", {L"a.wav", L"b.wav"}, L"more than one output file: 'a.wav' and 'b.wav'"},
        RefusalCase{"empty output file", {L""}, L"the output file name is empty"},
        RefusalCase{"monitor with a file", {L"--monitor", L"a.wav"}, L"--monitor plays the capture"},
        RefusalCase{"list with monitor", {L"--list", L"--monitor"}, L"--list and --monitor do not go together"},
        RefusalCase{"flag with a value", {L"--list=yes"}, L"option --list takes no value"},
        RefusalCase{"an option given twice", {L"-t", L"2", L"--duration=3"},
                    L"option --duration given twice: -t '2' and --duration '3'"},
        RefusalCase{"a device given twice", {L"-d", L"test", L"-d", L"wav"}, L"-d 'test' and -d 'wav'"},
        RefusalCase{"standard output", {L"-d", L"test", L"-"}, L"'-' (standard output) cannot take a WAV file"},
        RefusalCase{"an option after -- is a second file", {L"--", L"a.wav", L"--list"},
                    L"more than one output file: 'a.wav' and '--list'"}));

// One source text. OpenValue counts only when Valid is true; refused rows put 0 there as a filler.
struct SourceCase {
    const wchar_t* Text;
    bool Valid;
    DWORD OpenValue;
};

// Goes through PrintToString so that the empty text and the one with a leading space can be told
// apart in a failure.
void PrintTo(const SourceCase& value, std::ostream* out) { *out << testing::PrintToString(std::wstring(value.Text)); }

class DeviceSources : public testing::TestWithParam<SourceCase> {};

TEST_P(DeviceSources, MapToOpenValues) {
    // A start value that no row expects, so a parser that reports success without storing a result
    // is caught.
    DWORD openValue = 0xDEAD;
    EXPECT_EQ(ParseDeviceSource(GetParam().Text, &openValue), GetParam().Valid);
    // What a refusal leaves in openValue is not part of the contract checked here.
    if (GetParam().Valid) {
        EXPECT_EQ(openValue, GetParam().OpenValue);
    }
}

// Names match in any letter case, and numbers may be decimal or hexadecimal but never zero. An
// index ends at 255, so 256 is refused. The index 4294967040 is 0xFFFFFF00: added to the base
// 0x100 it would wrap to 0 in 32 bits, so the index must be checked before the addition.
// 4294967295 is the largest DWORD, and one more is refused instead of being cut down.
INSTANTIATE_TEST_SUITE_P(CaptureOptions, DeviceSources,
                         testing::Values(SourceCase{L"default", true, VN_SOURCE_DEFAULT_DEVICE},
                                         SourceCase{L"DEFAULT", true, VN_SOURCE_DEFAULT_DEVICE},
                                         SourceCase{L"test", true, VN_SOURCE_TEST_SIGNAL},
                                         SourceCase{L"Signal", true, VN_SOURCE_TEST_SIGNAL},
                                         SourceCase{L"wav", true, VN_SOURCE_WAV_FILE},
                                         SourceCase{L"device:0", true, VN_SOURCE_DEVICE(0)},
                                         SourceCase{L"device:15", true, VN_SOURCE_DEVICE(15)},
                                         SourceCase{L"device:255", true, VN_SOURCE_DEVICE_LAST},
                                         SourceCase{L"device:256", false, 0},
                                         SourceCase{L"loopback", true, VN_SOURCE_LOOPBACK},
                                         SourceCase{L"Loopback:0", true, VN_SOURCE_LOOPBACK_DEVICE(0)},
                                         SourceCase{L"loopback:255", true, VN_SOURCE_LOOPBACK_DEVICE_LAST},
                                         SourceCase{L"loopback:256", false, 0}, SourceCase{L"loopback:", false, 0},
                                         SourceCase{L"1", true, 1},
                                         SourceCase{L"0x2", true, 2}, SourceCase{L"0X1FF", true, 0x1FF},
                                         SourceCase{L"4294967295", true, 0xFFFFFFFF}, SourceCase{L"0", false, 0},
                                         SourceCase{L"0x0", false, 0}, SourceCase{L"0x", false, 0},
                                         SourceCase{L"4294967296", false, 0}, SourceCase{L"-1", false, 0},
                                         SourceCase{L"device:4294967040", false, 0}, SourceCase{L"", false, 0},
                                         SourceCase{L" 2", false, 0}, SourceCase{L"tests", false, 0}));

// --list names every source as --device takes it back.
TEST(DeviceSourceText, ParsesBackToTheSameOpenValue) {
    // The values sit at the edges of the ranges: 0x100 to 0x1FF are the devices 0 to 255 and 0x200
    // to 0x2FF the loopback devices 0 to 255. 0x300 lies just past them and 0x7 below them, so
    // both have to survive the round trip without an indexed name.
    for (DWORD openValue : {1ul, 2ul, 3ul, 4ul, 0x100ul, 0x10Ful, 0x1FFul, 0x200ul, 0x2FFul, 0x300ul, 0x7ul}) {
        DWORD parsed = 0;
        const std::wstring text = DeviceSourceText(openValue);
        EXPECT_TRUE(ParseDeviceSource(text, &parsed)) << testing::PrintToString(text);
        EXPECT_EQ(parsed, openValue) << testing::PrintToString(text);
    }
    // The round trip alone would also pass if every value were written in hexadecimal, so these
    // lines fix the wording: a name where there is one, and a hexadecimal number otherwise.
    EXPECT_EQ(DeviceSourceText(0x101), L"device:1");
    EXPECT_EQ(DeviceSourceText(0x200), L"loopback:0");
    EXPECT_EQ(DeviceSourceText(0x300), L"0x300");
}

// One command line and whether running it needs an audio device. The arguments must be valid,
// because the test stops if they do not parse.
struct SoundCase {
    std::vector<std::wstring> Arguments;
    bool UsesSound;
};

void PrintTo(const SoundCase& value, std::ostream* out) { *out << testing::PrintToString(value.Arguments); }

class SoundNeeds : public testing::TestWithParam<SoundCase> {};

// scripts/capture starts an audio server only for the runs that answer yes.
TEST_P(SoundNeeds, FollowTheSourceAndTheMode) {
    // Uses the real parser instead of filling the options by hand, so the answer is checked for
    // what a user can type.
    CaptureOptions options;
    std::wstring error;
    ASSERT_TRUE(ParseCaptureOptions(GetParam().Arguments, &options, &error));
    EXPECT_EQ(UsesSound(options), GetParam().UsesSound);
}

// A device or loopback source needs sound, also when given as a raw value like 0x200. The test
// signal and the WAV file do not, unless the capture is monitored, which plays it, or the devices
// are listed. Help wins over --list, so that pair needs none.
INSTANTIATE_TEST_SUITE_P(CaptureOptions, SoundNeeds,
                         testing::Values(SoundCase{{}, true}, SoundCase{{L"-d", L"device:1"}, true},
                                         SoundCase{{L"-d", L"0x200"}, true}, SoundCase{{L"-d", L"test"}, false},
                                         SoundCase{{L"-d", L"wav", L"out.wav"}, false},
                                         SoundCase{{L"-d", L"test", L"--monitor"}, true},
                                         SoundCase{{L"-d", L"test", L"--list"}, true},
                                         SoundCase{{L"--list", L"--help"}, false}));

// A parenthesis that a line break splits is hard to read on a console.
TEST(CaptureUsage, KeepsEveryParenthesisOnOneLine) {
    // Walks the text line by line and keeps a bracket depth that starts again at 0 on each line,
    // so a pair split by a line break fails on both of its lines.
    const std::wstring usage = CaptureUsage();
    size_t start = 0;
    while (start < usage.size()) {
        // For a last line without a line break find returns npos, the largest size_t, and the
        // minimum turns it into the end of the text.
        const size_t end = std::min(usage.find(L'\n', start), usage.size());
        const std::wstring line = usage.substr(start, end - start);
        int depth = 0;
        for (wchar_t c : line) {
            depth += c == L'(' ? 1 : c == L')' ? -1 : 0;
            // Checked after each character because a line such as ")(" ends at depth 0 although
            // its brackets do not match.
            EXPECT_GE(depth, 0) << testing::PrintToString(line);
        }
        EXPECT_EQ(depth, 0) << testing::PrintToString(line);
        // 80 columns is the classic console width; a longer line would be wrapped by the console
        // and could split a parenthesis again.
        EXPECT_LE(line.size(), 80u) << testing::PrintToString(line);
        // Steps over the line break. After a last line without one, start passes the size and the
        // loop ends.
        start = end + 1;
    }
}

TEST(CaptureUsage, NamesEveryOption) {
    const std::wstring usage = CaptureUsage();
    // The two spaces after the last dashes make the search find the entry for -- itself, since a
    // plain -- would already match the start of --list.
    for (const wchar_t* option : {L"--device", L"--duration", L"--rate", L"--channels", L"--bits", L"--silence",
                                  L"--list", L"--monitor", L"--check", L"--help", L"device:N", L"--  "}) {
        EXPECT_NE(usage.find(option), std::wstring::npos) << testing::PrintToString(std::wstring(option));
    }
}

}  // namespace
