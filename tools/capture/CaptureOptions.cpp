/*
 * Turns the command line into a CaptureOptions, or into one message about the first thing that is
 * wrong. ParseCaptureOptions looks each name up in the Options table and passes it on to
 * ApplyValue or ApplyFlag; checks that concern several options wait until all arguments are read.
 * Results gather in a local copy that reaches the caller only on success. The parsers look at the
 * text before the C library converts it, because the library accepts more than the usage text
 * allows. ParseDeviceSource and DeviceSourceText translate between the names of sources and their
 * open values.
 */
#include "CaptureOptions.h"

#include "PrintedText.h"
#include "VNIntrfc.h"

#include <cerrno>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

// Just under 116 days. The error message in ApplyValue and the usage text spell the same limit out
// as 10000000, so the three change together.
constexpr double MaxDurationSeconds = 1e7;

// Digits only (0x and hexadecimal digits allowed with hex), no sign, no spaces.
bool ParseUnsigned(const std::wstring& text, bool allowHex, ULONGLONG* value) {
    // wcstoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so
    // the text must begin with a digit.
    if (text.empty() || !std::iswdigit(text[0])) return false;
    // "0x" with nothing after it does not count as hexadecimal: it is read as decimal, stops at
    // the x and is refused.
    const bool hex = allowHex && text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    wchar_t* end = nullptr;
    errno = 0;
    *value = std::wcstoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // errno reports a number beyond 64 bits; the end test refuses trailing text, as in "48000Hz".
    return errno == 0 && end != nullptr && *end == L'\0';
}

// Returns the index after the run of digits that starts at the given place, or that place itself
// when there is no digit.
size_t SkipDigits(const std::wstring& text, size_t at) {
    while (at < text.size() && std::iswdigit(text[at])) ++at;
    return at;
}

// Decimal digits with an optional fraction and exponent ("2", "0.5", "1e3"): no sign,
// no hexadecimal, no words such as inf.
bool IsDecimal(const std::wstring& text) {
    // digits counts those before and after the point together: "2.5" gives 1 and then 2. So ".5"
    // and "5." pass, while "." alone has none and is refused.
    size_t at = SkipDigits(text, 0);
    size_t digits = at;
    if (at < text.size() && text[at] == L'.') {
        const size_t fraction = at + 1;
        at = SkipDigits(text, fraction);
        digits += at - fraction;
    }
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
        ++at;
        if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) ++at;
        const size_t exponent = at;
        at = SkipDigits(text, exponent);
        // Refuses "1e" and "1e+", of which wcstod would convert only the 1 and leave the rest
        // unnoticed.
        if (at == exponent) return false;
    }
    // Whatever is left over, such as the s of "5s", makes the text invalid.
    return at == text.size();
}

// No lower limit is needed, as IsDecimal lets no minus sign through. A number too large for a
// double, such as "1e999", sets errno and is refused even where the limit is HUGE_VAL.
bool ParseSeconds(const std::wstring& text, double limit, double* seconds) {
    if (!IsDecimal(text)) return false;
    errno = 0;
    *seconds = std::wcstod(text.c_str(), nullptr);
    return errno == 0 && std::isfinite(*seconds) && *seconds <= limit;
}

// The value is written even when it is out of range, so callers may use it only after true.
bool ParseInRange(const std::wstring& text, ULONGLONG low, ULONGLONG high, ULONGLONG* value) {
    return ParseUnsigned(text, false, value) && *value >= low && *value <= high;
}

// Check has to stay last: OptionCount is derived from it and sizes the arrays that
// ParseCaptureOptions indexes by option. A new option goes before it.
enum class Option { Device, Duration, Rate, Channels, Bits, Silence, List, Monitor, Help, Check };
constexpr size_t OptionCount = static_cast<size_t>(Option::Check) + 1;

// Short is null for an option that has only a long name.
struct OptionName {
    const wchar_t* Long;
    const wchar_t* Short;
    Option Which;
    bool TakesValue;
};

// The entry for --help has to stay last, because FindOption returns the last entry for "-?" and
// "/?".
const OptionName Options[] = {
    {L"--device", L"-d", Option::Device, true},     {L"--duration", L"-t", Option::Duration, true},
    {L"--rate", L"-r", Option::Rate, true},         {L"--channels", L"-c", Option::Channels, true},
    {L"--bits", L"-b", Option::Bits, true},         {L"--silence", L"-s", Option::Silence, true},
    {L"--list", L"-l", Option::List, false},        {L"--monitor", L"-m", Option::Monitor, false},
    {L"--check", nullptr, Option::Check, false},    {L"--help", L"-h", Option::Help, false},
};

const OptionName* FindOption(const std::wstring& name) {
    for (const OptionName& option : Options) {
        // Names match whole and in their exact case: neither "--dur" nor "-D" is found. Short is
        // tested for null first, since a string must not be compared with a null pointer.
        if (name == option.Long || (option.Short != nullptr && name == option.Short)) return &option;
    }
    if (name == L"-?" || name == L"/?") return &Options[sizeof Options / sizeof Options[0] - 1];
    return nullptr;
}

// Returns false so that a caller can set the message and fail in one return statement.
bool Fail(std::wstring* error, const std::wstring& message) {
    *error = message;
    return false;
}

// Converts one value and stores it in options. The name is passed as the user typed it, so that
// messages repeat "-t" or "--duration" accordingly.
bool ApplyValue(Option which, const std::wstring& name, const std::wstring& value, CaptureOptions* options,
                std::wstring* error) {
    const std::wstring quoted = L"'" + value + L"'";
    ULONGLONG number = 0;
    switch (which) {
    case Option::Device:
        if (!ParseDeviceSource(value, &options->OpenValue)) {
            return Fail(error, L"unknown device " + quoted +
                                   L": use default, test, signal, wav, device:N, loopback, loopback:N or an open value other than 0");
        }
        // Keeps the user's own spelling, next to the open value that it stands for.
        options->DeviceName = value;
        return true;
    case Option::Duration:
        if (!ParseSeconds(value, MaxDurationSeconds, &options->DurationSeconds)) {
            return Fail(error, name + L" takes decimal seconds from 0 (until Ctrl+C) to 10000000, not " + quoted);
        }
        return true;
    case Option::Silence:
        // The tool silences the frames itself: a silence beyond the capture silences all of it.
        if (!ParseSeconds(value, HUGE_VAL, &options->SilenceSeconds)) {
            return Fail(error, name + L" takes decimal seconds of leading silence, not " + quoted);
        }
        return true;
    case Option::Rate:
        if (!ParseInRange(value, VN_MIN_SAMPLE_RATE, VN_MAX_SAMPLE_RATE, &number)) {
            return Fail(error, name + L" takes a sample rate from " + std::to_wstring(VN_MIN_SAMPLE_RATE) + L" to " +
                                   std::to_wstring(VN_MAX_SAMPLE_RATE) + L" Hz, not " + quoted);
        }
        options->SampleRate = static_cast<DWORD>(number);
        return true;
    case Option::Channels:
        if (!ParseInRange(value, 1, 8, &number)) return Fail(error, name + L" takes 1 to 8 channels, not " + quoted);
        options->Channels = static_cast<WORD>(number);
        return true;
    case Option::Bits:
        // The remainder test leaves just the four whole-byte sizes: 20 lies in the range but
        // leaves 4 and is refused, 24 leaves 0 and passes.
        if (!ParseInRange(value, 8, 32, &number) || number % 8 != 0) {
            return Fail(error, name + L" takes 8, 16, 24 or 32 bits, not " + quoted);
        }
        options->BitsPerSample = static_cast<WORD>(number);
        return true;
    // ParseCaptureOptions sends flags to ApplyFlag and not here; the cases complete the switch,
    // and the return below it answers them with an error.
    case Option::List:
    case Option::Monitor:
    case Option::Help:
    case Option::Check:
        break;
    }
    return Fail(error, L"option " + name + L" takes no value");
}

void ApplyFlag(Option which, CaptureOptions* options) {
    if (which == Option::List) options->List = true;
    if (which == Option::Monitor) options->Monitor = true;
    if (which == Option::Help) options->Help = true;
    if (which == Option::Check) options->Check = true;
}

// Every option that only a capture uses.
bool OnlyForCapture(Option which) {
    // Rate, channels and bits are left out because --list uses them too, for the format that it
    // shows.
    return which == Option::Device || which == Option::Duration || which == Option::Silence;
}

}  // namespace

// Names are matched without regard to case. openValue is written only on success, so a refused
// text leaves it as it was.
bool ParseDeviceSource(const std::wstring& text, DWORD* openValue) {
    const std::wstring name = LowerCaseText(text);
    ULONGLONG number = 0;
    if (name == L"default") {
        *openValue = VN_SOURCE_DEFAULT_DEVICE;
    } else if (name == L"test" || name == L"signal") {
        *openValue = VN_SOURCE_TEST_SIGNAL;
    } else if (name == L"wav") {
        *openValue = VN_SOURCE_WAV_FILE;
    } else if (name.compare(0, 7, L"device:") == 0) {
        // 7 is the length of "device:". The number is held against the size of the range before it
        // is added to the base, so a huge one cannot wrap round into a valid open value. With the
        // base 0x100, "device:2" gives 0x102; "device:" alone leaves an empty number and is
        // refused.
        if (!ParseUnsigned(name.substr(7), false, &number) || number > VN_SOURCE_DEVICE_LAST - VN_SOURCE_DEVICE(0)) {
            return false;
        }
        *openValue = static_cast<DWORD>(VN_SOURCE_DEVICE(number));
    } else if (name == L"loopback") {
        *openValue = VN_SOURCE_LOOPBACK;
    } else if (name.compare(0, 9, L"loopback:") == 0) {
        // The same steps after the 9 characters of "loopback:", with the base 0x200: "loopback:1"
        // gives 0x201.
        if (!ParseUnsigned(name.substr(9), false, &number) ||
            number > VN_SOURCE_LOOPBACK_DEVICE_LAST - VN_SOURCE_LOOPBACK_DEVICE(0)) {
            return false;
        }
        *openValue = static_cast<DWORD>(VN_SOURCE_LOOPBACK_DEVICE(number));
    } else {
        // Any other text has to be an open value. The upper limit keeps the cast from cutting off
        // high bits, which would turn 0x100000001 into 1.
        if (!ParseUnsigned(name, true, &number) || number == 0 || number > 0xFFFFFFFFull) return false;
        *openValue = static_cast<DWORD>(number);
    }
    return true;
}

std::wstring DeviceSourceText(DWORD openValue) {
    // The single named sources come first, then the numbered ranges, and a value that fits neither
    // is written as a number. The test signal has two names on the command line but comes back as
    // "test".
    switch (openValue) {
    case VN_SOURCE_DEFAULT_DEVICE:
        return L"default";
    case VN_SOURCE_TEST_SIGNAL:
        return L"test";
    case VN_SOURCE_WAV_FILE:
        return L"wav";
    case VN_SOURCE_LOOPBACK:
        return L"loopback";
    default:
        break;
    }
    // Subtracting the base recovers the number that the user gives: 0x102 becomes "device:2".
    if (openValue >= VN_SOURCE_DEVICE(0) && openValue <= VN_SOURCE_DEVICE_LAST) {
        return L"device:" + std::to_wstring(openValue - VN_SOURCE_DEVICE(0));
    }
    if (VNIsLoopbackOpenValue(openValue)) return L"loopback:" + std::to_wstring(openValue - VN_SOURCE_LOOPBACK_DEVICE(0));
    return HexText(openValue);
}

// Help goes before everything else, since it only prints. Listing and monitoring count as sound
// whatever the source is, even the test signal.
bool UsesSound(const CaptureOptions& options) {
    if (options.Help) return false;
    if (options.List || options.Monitor) return true;
    return options.OpenValue != VN_SOURCE_TEST_SIGNAL && options.OpenValue != VN_SOURCE_WAV_FILE;
}

// Returns false at the first error, with its text in error. On success error is not touched.
bool ParseCaptureOptions(const std::vector<std::wstring>& arguments, CaptureOptions* options, std::wstring* error) {
    // Everything is gathered here, so a command line that fails halfway leaves the caller's
    // options unchanged.
    CaptureOptions parsed;
    bool outputGiven = false;
    bool optionsEnded = false;
    std::vector<std::wstring> captureOnly;
    // The name and value of every option given with a value, to refuse a second one.
    std::wstring givenNames[OptionCount];
    std::wstring givenValues[OptionCount];
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        // Only the first "--" ends the options; a second one is taken as the name of the output
        // file.
        if (!optionsEnded && argument == L"--") {
            optionsEnded = true;
            continue;
        }
        // Has to come before the test for file names, which would accept this single character.
        // After "--" it is an ordinary file name.
        if (!optionsEnded && argument == L"-") {
            return Fail(error, L"'-' (standard output) cannot take a WAV file, whose header is written at its start "
                               L"once the capture ends: name a file (a name that starts with - goes after --)");
        }
        // An empty argument comes in here as well and is refused below. Of the arguments that
        // start with a slash only "/?" is an option; others are file names.
        if (optionsEnded || argument.size() < 2 || (argument[0] != L'-' && argument != L"/?")) {
            if (outputGiven) {
                return Fail(error, L"more than one output file: '" + parsed.OutputPath + L"' and '" + argument + L"'");
            }
            if (argument.empty()) return Fail(error, L"the output file name is empty");
            parsed.OutputPath = argument;
            outputGiven = true;
            continue;
        }
        // Splits at the first equals sign: "--rate=48000" gives "--rate" and "48000", and further
        // equals signs stay in the value. Without one, find returns npos and substr takes the
        // whole argument as the name.
        const size_t equals = argument.find(L'=');
        const std::wstring name = argument.substr(0, equals);
        const OptionName* option = FindOption(name);
        if (option == nullptr) return Fail(error, L"unknown option '" + name + L"'");
        // Flags leave the loop here, before the check for a second use, so repeating one is
        // harmless.
        if (!option->TakesValue) {
            if (equals != std::wstring::npos) return Fail(error, L"option " + name + L" takes no value");
            ApplyFlag(option->Which, &parsed);
            continue;
        }
        std::wstring value;
        if (equals != std::wstring::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value whatever it looks like: in "-d --list" the device is
            // "--list", which is then refused as unknown. The increment keeps it from being read
            // again as an option.
            value = arguments[++i];
        } else {
            return Fail(error, L"option " + name + L" needs a value");
        }
        const size_t slot = static_cast<size_t>(option->Which);
        // The slot goes by the option and not by its spelling, so "-r" and "--rate" together count
        // as twice. The name marks a used slot, because a value may be empty, as in "--rate=".
        if (!givenNames[slot].empty()) {
            return Fail(error, L"option " + name + L" given twice: " + givenNames[slot] + L" '" + givenValues[slot] +
                                   L"' and " + name + L" '" + value + L"'; give it once");
        }
        givenNames[slot] = name;
        givenValues[slot] = value;
        if (!ApplyValue(option->Which, name, value, &parsed, error)) return false;
        // Remembered under the typed name, for IgnoredByList should --list turn up anywhere on the
        // line.
        if (OnlyForCapture(option->Which)) captureOnly.push_back(name);
    }
    // Tested after the loop, since the file name and the flags may come in any order.
    if (parsed.Monitor && outputGiven) {
        return Fail(error, L"--monitor plays the capture through the audio renderer and writes no file; leave out '" +
                               parsed.OutputPath + L"'");
    }
    if (parsed.Monitor && parsed.List) return Fail(error, L"--list and --monitor do not go together");
    // A file name or capture option next to --list is no error: it is recorded, so that the caller
    // can tell the user what had no effect.
    if (parsed.List) {
        if (outputGiven) parsed.IgnoredByList.push_back(L"'" + parsed.OutputPath + L"'");
        parsed.IgnoredByList.insert(parsed.IgnoredByList.end(), captureOnly.begin(), captureOnly.end());
    }
    *options = parsed;
    return true;
}

// The text repeats names, ranges and defaults that are set elsewhere, and nothing ties them
// together: a change to the Options table or to a limit in ApplyValue has to be made here too.
std::wstring CaptureUsage() {
    return LR"(Usage: halcyra-capture [options] [--] [output.wav]

Captures audio through the Varnock Halcyra Filter into a WAV file, capture.wav
unless a file is named, or plays it through the default audio renderer. An
existing file of that name is replaced once audio arrives; a capture that gets
no audio leaves an existing file as it was, and a new one not at all.

  -d, --device SOURCE  the device library's source (default: default)
                         default    the system's default recording device
                         test       the built-in test signal (also: signal)
                         wav        replay of the WAV file that the variable
                                    VNINTRFC_WAV_FILE, or else the registry
                                    value WavFile, names
                         device:N   active recording device N, counted from 0
                                    as --list shows them (open value 0x100+N)
                         loopback   what the system plays: the loopback of the
                                    default render (playback) device
                         loopback:N what render device N plays, open value
                                    0x200+N
                         a number   that open value, decimal or 0x hexadecimal
  -t, --duration SEC   seconds to capture, 0 to 10000000 (default 5);
                       0 captures until Ctrl+C
  -r, --rate HZ        sample rate, 1000 to 384000; the test signal's tone needs
                       more than twice its frequency: above 1994 Hz for the
                       default 997 Hz (VNINTRFC_SIGNAL_FREQUENCY)
  -c, --channels N     channels, 1 to 8
  -b, --bits N         bits per sample: 8, 16, 24 or 32
  -s, --silence SEC    silence the first seconds of the capture, to the frame
  -l, --list           list the device library's sources and the format that
                       the settings and --rate, --channels, --bits give
  -m, --monitor        play the capture through the default audio renderer
                       instead of writing a file
      --check          check the command line and exit: 0 and "sound: yes"
                       when the run would use the system's sound, that is a
                       recording device, --list or --monitor; "sound: no"
                       when not
  -h, --help           show this text
  --                   ends the options: a file name after it may start with -

An option given twice is refused. Seconds are decimal ("2.5", "1e3"), other
numbers plain decimal digits; an open value may also be 0x hexadecimal. A format
option given replaces the device library's setting of the same meaning
(VNINTRFC_SAMPLE_RATE, VNINTRFC_CHANNELS, VNINTRFC_BITS_PER_SAMPLE); one not
given keeps it. Ctrl+C stops the capture early and finishes the file; the
file's header is kept up to date while it grows, so a file whose capture was
killed plays up to about half a second before its end. A WAV file's header is
written at its start, so standard output (-) takes none.

Exit codes: 0 done, 1 bad command line, 2 filter not available, 3 device
failure, 4 format or setting refused, 5 file not written, 6 capture failed or
got no audio.
)";
}
