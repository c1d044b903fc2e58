/*
 * Carries out one command line and returns its exit code. A capture loads the filter and its
 * device library, settles the format, builds a graph that ends in the tool's WAV sink or in an
 * audio renderer, waits for an end and reports it. The steps run in a fixed order; each prints its
 * own error, and the first failure ends the run. An empty sink_ marks the renderer case in all
 * steps after the graph is built. The library's counters are read just before the graph runs, so
 * that the report can subtract what came earlier. Listing and checking create no filter.
 */
#include "CaptureSession.h"

#include "CaptureDeviceList.h"
#include "CaptureReport.h"
#include "CaptureSink.h"
#include "ComApartment.h"
#include "ConsoleStop.h"
#include "ConsoleText.h"
#include "DeviceLibraryClient.h"
#include "DeviceLibraryText.h"
#include "ErrorText.h"
#include "FilterLoader.h"
#include "FullPath.h"
#include "HalcyraControl.h"
#include "PrintedText.h"
#include "Results.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace {

// On a console the progress line is rewritten in place and can be refreshed often; in a pipe or a
// log file each refresh adds a line, so it comes four times more rarely.
constexpr DWORD ConsoleProgressMilliseconds = 250;
constexpr DWORD PipeProgressMilliseconds = 1000;
// A live source that delivers nothing for this long has stopped, or never started.
constexpr ULONGLONG StallMilliseconds = 10000;
// The filter counts the leading silence in bytes of 32 bits.
constexpr double SilenceByteLimit = 4294967296.0;

const wchar_t ToolName[] = L"halcyra-capture: ";

// Remarks, errors and progress go to stderr, so that stdout carries only the result: the list, the
// summary or the line about what was played.
void Note(const std::wstring& text) { WriteText(stderr, ToolName + text + L"\n"); }

// Returns the code it was given, so that a caller can print the error and leave in one statement.
ExitCode Fail(ExitCode code, const std::wstring& message) {
    WriteText(stderr, ToolName + (L"error: " + message) + L"\n");
    return code;
}

std::wstring Seconds(double seconds) { return PrintedText(L"%g s", seconds); }

// The text is never cut and at least one space follows it: with width 11, "test" grows to 11
// characters, while a text of 11 characters grows to 12, so columns cannot run together.
std::wstring Padded(std::wstring text, size_t width) {
    text.resize(std::max(width, text.size() + 1), L' ');
    return text;
}

// Takes the first output pin in the enumerator's order. The direction starts as input and the
// query's result is checked, so a pin that cannot tell its direction is passed over.
HRESULT FindOutputPin(IBaseFilter* filter, ComPtr<IPin>* pin) {
    ComPtr<IEnumPins> pins;
    RETURN_IF_FAILED(filter->EnumPins(pins.put()));
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.put(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(candidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            *pin = std::move(candidate);
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// The frames of a leading silence: at least the seconds asked, and no frame more where
// they come to whole frames.
ULONGLONG SilenceFrames(double seconds, DWORD rate) {
    // The product may land a hair beside a whole number because decimal fractions are not exact in
    // binary, and a plain ceil could then add a frame. Anything within a millionth of a frame
    // counts as whole; 0.0001 s at 44100 is 4.41 frames and becomes 5.
    const double frames = seconds * rate;
    const double whole = std::round(frames);
    return static_cast<ULONGLONG>(std::fabs(frames - whole) < 1e-6 ? whole : std::ceil(frames));
}

// What ended the wait on the running graph, and how the summary says it.
enum class Ending { AsAsked, Interrupted, SourceEnded, FileFull, Aborted, Stalled };
// Indexed by the value of Ending, so both lists must keep the same order and length. The empty
// first text makes FormatSummary leave out its "ended" line.
const wchar_t* const EndingTexts[] = {
    L"",
    L"stopped by Ctrl+C",
    L"the source ended the stream",
    L"the file reached the size limit of a WAV file (4 GiB)",
    L"the capture failed",
    L"no audio arrived any more",
};

// Holds everything one run needs, from the loaded modules to the counters taken at the start. It
// is used for a single call of Run or Check; the private steps rely on members that earlier steps
// have filled.
class Session {
public:
    explicit Session(const CaptureOptions& options) : options_(options) {}
    ExitCode Run();
    // What the run would refuse of the command line without opening a device: the
    // leading silence that the filter takes depends on the format of the settings.
    ExitCode Check();

private:
    ExitCode List();
    ExitCode CreateFilter();
    // Gives the library the format options; the format that its settings then give.
    ExitCode ReadFormat(PcmLayout* format);
    ExitCode ChooseFormat();
    ExitCode PrepareCapture();
    // Why the output file cannot be written, in words.
    std::wstring OutputFailureText(HRESULT hr);
    // Why the filter could not open its device, as the library tells it.
    ExitCode AttachFailed(HRESULT attached);
    ExitCode BuildGraph();
    ExitCode Capture();
    // True when the events end the capture.
    bool TakeGraphEvents(IMediaEvent* events, Ending* ending, HRESULT* abort);
    ExitCode Finish(Ending ending, HRESULT abort, double elapsedSeconds);
    void DiscardOutput();
    std::wstring DeviceText() const;
    // Where the audio comes from, for the summary.
    std::wstring SourceText();
    // The names of the filters that the graph builder put behind the capture filter.
    std::wstring AddedFilters() const;
    // The overruns of the device library since the graph began to run.
    std::wstring OverrunText(DWORD sampleRate);
    // The device's losses since the graph began to run, where the file holds them.
    void ReportLosses(CaptureSummary* summary);

    // A reference and not a copy: the caller's options must outlive the session.
    const CaptureOptions& options_;
    // Declared before the COM objects, so that they are released before the modules go.
    DeviceLibraryClient library_;
    FilterLoader loader_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IDeviceAttach> attach_;
    ComPtr<ICaptureEnable> enable_;
    ComPtr<IAMStreamConfig> config_;
    ComPtr<ISilenceControl> silence_;
    // The same format in two forms: the media type that the pin is given, and the parsed block for
    // messages and the byte rate. ChooseFormat fills both.
    CMediaTypeRecord requestedType_;
    PcmBlock requested_;
    ComPtr<IGraphBuilder> graph_;
    // Created only for a capture into a file. With --monitor it stays empty, and the later steps
    // test it to tell the two cases apart.
    ComPtr<CaptureSink> sink_;
    std::wstring path_;
    DeviceOverruns overrunsAtRun_;
    // Starts as a failure and then keeps the result of the reading in Capture. OverrunText looks
    // at it first, so a missing start value is reported with its reason and not taken for zero;
    // markRead_ does the same for the losses.
    HRESULT overrunsCounted_ = E_FAIL;
    DeviceMark markAtRun_;
    HRESULT markRead_ = E_FAIL;
};

ExitCode Session::Run() {
    if (options_.List) {
        // No filter is created for a list, so there is no filter module whose folder could be
        // used, as CreateFilter does for a capture.
        library_.Load(ProgramFolder());
        return List();
    }
    ExitCode code = CreateFilter();
    if (code == ExitCode::Success) code = PrepareCapture();
    if (code == ExitCode::Success) code = BuildGraph();
    if (code == ExitCode::Success) code = Capture();
    return code;
}

ExitCode Session::Check() {
    // Only a leading silence on the renderer has a limit that depends on the format. In the other
    // cases the check succeeds without loading the library.
    if (!options_.Monitor || options_.SilenceSeconds == 0) return ExitCode::Success;
    library_.Load(ProgramFolder());
    return ChooseFormat();
}

ExitCode Session::List() {
    if (!options_.IgnoredByList.empty()) {
        std::wstring ignored;
        for (const std::wstring& name : options_.IgnoredByList) ignored += (ignored.empty() ? L"" : L", ") + name;
        Note(L"--list captures nothing; it ignores " + ignored);
    }
    std::vector<DeviceSourceInfo> sources;
    const HRESULT listed = library_.ListSources(&sources);
    if (FAILED(listed)) {
        return Fail(ExitCode::DeviceFailed, L"cannot list the sources: " + ExplainLibraryFailure(library_, listed));
    }
    std::wstring text = L"Sources of " + library_.Path() + L" (--device SOURCE):\n";
    for (const DeviceSourceInfo& source : NumberDuplicateNames(sources)) {
        text += L"  " + Padded(DeviceSourceText(source.OpenValue), 11) + Padded(HexText(source.OpenValue), 7) + source.Name +
                L"\n";
    }
    std::vector<DeviceEndpointInfo> endpoints;
    // The endpoints themselves are not used. The call only finds out whether a missing sound
    // system is the reason that no numbered device is listed; its other failures are passed over.
    if (library_.ListEndpoints(&endpoints) == VN_E_NO_SOUND_SYSTEM) text += L"No device:N: " + NoSoundSystemText() + L".\n";
    PcmLayout format;
    const bool asked = options_.SampleRate != 0 || options_.Channels != 0 || options_.BitsPerSample != 0;
    // A format that cannot be read does not hide the list: ReadFormat has printed its own error,
    // the sources are still written, and its code becomes the result.
    const ExitCode read = ReadFormat(&format);
    if (read == ExitCode::Success) {
        text += L"Current format: " + DescribePcmFormat(format) +
                (asked ? L" (with the format options given)\n" : L" (--rate, --channels and --bits change it)\n");
    }
    text += DescribeRegisteredCaptureDevices();
    WriteText(stdout, text);
    return read;
}

ExitCode Session::CreateFilter() {
    std::wstring origin;
    // The origin text serves both outcomes: it is the error message when no filter could be
    // created, and otherwise the remark on which one is in use.
    if (FAILED(loader_.Create(&filter_, &origin))) return Fail(ExitCode::FilterUnavailable, origin);
    Note(origin);
    // The filter opens its device with the library beside its own module.
    const std::wstring folder = ModuleFolderOf(filter_.get());
    library_.Load(folder.empty() ? ProgramFolder() : folder);
    struct Wanted {
        const IID& Iid;
        void** Slot;
        const wchar_t* Name;
    };
    const Wanted wanted[] = {
        {IID_IDeviceAttach, attach_.put_void(), L"IDeviceAttach"},
        {IID_ICaptureEnable, enable_.put_void(), L"ICaptureEnable"},
        {IID_IAMStreamConfig, config_.put_void(), L"IAMStreamConfig"},
        {IID_ISilenceControl, silence_.put_void(), L"ISilenceControl"},
    };
    // All four are demanded before anything is opened, even ISilenceControl, which only a
    // --monitor run with a leading silence goes on to use. A filter that lacks one is refused here
    // and not halfway through the preparation.
    for (const Wanted& control : wanted) {
        const HRESULT hr = filter_->QueryInterface(control.Iid, control.Slot);
        if (FAILED(hr)) {
            return Fail(ExitCode::FilterUnavailable,
                        std::wstring(L"the filter does not offer ") + control.Name + L": " + ErrorText(hr));
        }
    }
    return ExitCode::Success;
}

ExitCode Session::ReadFormat(PcmLayout* format) {
    if (!library_.Present()) {
        return Fail(ExitCode::DeviceFailed, ExplainLibraryFailure(library_, DeviceLibraryClient::LibraryMissing));
    }
    // The options are passed on even when they are 0, which stands for not given. Reading the
    // format back afterwards yields the result of options and settings together.
    HRESULT hr = library_.WriteFormat(options_.SampleRate, options_.Channels, options_.BitsPerSample);
    if (FAILED(hr)) return Fail(ExitCode::SettingRefused, L"cannot set the device library's format: " + ErrorText(hr));
    SettingReport failure;
    hr = library_.ReadFormat(format, &failure);
    if (FAILED(hr)) {
        // Two kinds of failure meet here. A failed Result in the report means that the library has
        // described the cause, so that is explained; otherwise only the result of the call is
        // known.
        const std::wstring why = FAILED(failure.Result) ? ExplainDeviceFailure(failure, options_, nullptr)
                                                        : ExplainLibraryFailure(library_, hr);
        return Fail(ExitCode::SettingRefused, L"cannot read the device library's format: " + why);
    }
    return ExitCode::Success;
}

// A format option replaces the library's setting of the same meaning, in this
// process's environment, before the library reads its settings: a malformed setting
// that an option replaces is never read. The library must deliver what the pin
// announces, so the pin is given the format that the settings then give.
ExitCode Session::ChooseFormat() {
    PcmLayout format;
    const ExitCode read = ReadFormat(&format);
    if (read != ExitCode::Success) return read;
    // The built type is parsed back, so that requested_ describes the very type the pin will get.
    // A format that either step cannot handle is refused before any device is opened.
    HRESULT hr = BuildPcmMediaType(format.SampleRate, format.Channels, format.BitsPerSample, &requestedType_);
    if (SUCCEEDED(hr)) hr = ReadPcmFormat(requestedType_, &requested_);
    if (FAILED(hr)) return Fail(ExitCode::SettingRefused, L"the tool cannot capture " + DescribePcmFormat(format));
    // Into a file the sink silences the frames itself; the filter counts its silence in bytes.
    const double silenceLimit = SilenceByteLimit / requested_.Layout.ByteRate();
    // At 48000 Hz, two channels and 16 bits, 192000 bytes a second, the limit is 4294967296 /
    // 192000 = 22369.6213 s. Reaching it exactly is refused as well, since a 32-bit count ends one
    // byte lower. The message rounds down to 22369.621, so that it does not promise more than the
    // limit.
    if (options_.Monitor && options_.SilenceSeconds >= silenceLimit) {
        return Fail(ExitCode::Usage, L"--silence " + Seconds(options_.SilenceSeconds) + L" is more than the filter takes in " +
                                         DescribePcmFormat(requested_.Layout) +
                                         PrintedText(L": less than %.3f s (4 GiB of audio)",
                                                     std::floor(silenceLimit * 1000) / 1000));
    }
    return ExitCode::Success;
}

ExitCode Session::AttachFailed(HRESULT attached) {
    const std::wstring what = L"cannot open the device " + DeviceText() + L": ";
    SettingReport failure;
    // The HRESULT from the filter names no setting, so the library is made to open the same source
    // itself and report what went wrong. If that attempt succeeds there is no such report, and
    // only the filter's error can be shown.
    library_.TryOpen(options_.OpenValue, &failure);
    if (SUCCEEDED(failure.Result)) {
        return Fail(ExitCode::DeviceFailed,
                    what + ErrorText(attached) + L", though the device library opened it on a second try: try again");
    }
    // A setting at fault (the WAV file's among them) is refused; the rest is the device's.
    return Fail(failure.Setting.empty() ? ExitCode::DeviceFailed : ExitCode::SettingRefused,
                what + ExplainDeviceFailure(failure, options_, &requested_.Layout));
}

// The order matters. ChooseFormat puts the format options into the settings before the attach
// opens the device with them, and SetFormat gives the pin the matching type before BuildGraph
// connects it.
ExitCode Session::PrepareCapture() {
    ExitCode code = ChooseFormat();
    if (code != ExitCode::Success) return code;
    HRESULT hr = attach_->AttachDevice(options_.OpenValue);
    if (FAILED(hr)) return AttachFailed(hr);
    hr = enable_->EnableCapture(1);
    if (FAILED(hr)) return Fail(ExitCode::CaptureFailed, L"the filter does not switch capture on: " + ErrorText(hr));
    hr = config_->SetFormat(&requestedType_);
    if (FAILED(hr)) {
        return Fail(ExitCode::SettingRefused,
                    L"the filter refused the format " + DescribePcmFormat(requested_) + L": " + ErrorText(hr));
    }
    if (options_.Monitor && options_.SilenceSeconds > 0) {
        // The length is set before the silence is switched on, and a refusal of either ends the
        // run with the same message. For a file, BuildGraph hands the silence to the sink instead.
        hr = silence_->SetSilenceDuration(options_.SilenceSeconds);
        if (SUCCEEDED(hr)) hr = silence_->SetSilence(1);
        if (FAILED(hr)) {
            return Fail(ExitCode::SettingRefused, L"the filter refused a leading silence of " +
                                                      Seconds(options_.SilenceSeconds) + L": " + ErrorText(hr));
        }
    }
    return ExitCode::Success;
}

ExitCode Session::BuildGraph() {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.put_void());
    if (FAILED(hr)) return Fail(ExitCode::CaptureFailed, L"the media graph runtime is not available: " + ErrorText(hr));
    // The filter has to be in the graph before its pin is rendered or connected, because the graph
    // only connects pins of filters it holds.
    hr = graph_->AddFilter(filter_.get(), L"Varnock Halcyra Filter");
    ComPtr<IPin> output;
    if (SUCCEEDED(hr)) hr = FindOutputPin(filter_.get(), &output);
    if (FAILED(hr)) return Fail(ExitCode::CaptureFailed, L"the filter's output pin is not usable: " + ErrorText(hr));

    if (options_.Monitor) {
        hr = graph_->Render(output.get());
        // These two results point to a missing output device, which the user can put right, so
        // they get advice. Other failures get the plain error text below.
        if (hr == VFW_E_CANNOT_RENDER || hr == VFW_E_NO_AUDIO_HARDWARE) {
            return Fail(ExitCode::CaptureFailed,
                        L"no audio output device is there to play the capture (under Wine: no sound server answers, "
                        L"or it has no output): connect or start one, or capture into a file instead of --monitor (" +
                            ErrorText(hr) + L")");
        }
        if (FAILED(hr)) {
            return Fail(ExitCode::CaptureFailed, L"the graph builder cannot render the capture: " + ErrorText(hr));
        }
        Note(L"playing " + DescribePcmFormat(requested_) + L" from " + DeviceText() + L" through " + AddedFilters());
        return ExitCode::Success;
    }

    hr = CaptureSink::Create(sink_.put());
    if (SUCCEEDED(hr)) hr = graph_->AddFilter(sink_.get(), L"WAV Writer");
    if (FAILED(hr)) return Fail(ExitCode::CaptureFailed, L"the WAV writer cannot join the graph: " + ErrorText(hr));
    // ConnectDirect inserts no converter between the pins, unlike Render, so the file receives the
    // filter's own format or the connection fails. The null media type leaves the choice to the
    // two pins.
    hr = graph_->ConnectDirect(output.get(), &sink_->Input(), nullptr);
    if (FAILED(hr)) {
        return Fail(ExitCode::SettingRefused, L"the filter's pin and the WAV writer agree on no format: " + ErrorText(hr));
    }
    // The output is opened only after the pins have agreed, so a refused format leaves the file
    // system alone. The full path is kept for the messages and for the comparison with the
    // replay's file.
    path_ = FullPath(options_.OutputPath);
    hr = sink_->Input().OpenOutput(path_);
    if (FAILED(hr)) return Fail(ExitCode::FileFailed, L"cannot write " + path_ + L": " + OutputFailureText(hr));
    const PcmBlock format = sink_->Input().Format();
    std::wstring length = L"until Ctrl+C";
    if (options_.DurationSeconds > 0) {
        // Any duration above zero asks for at least one frame: 0.5 s at 48000 is 24000 frames,
        // while 0.00001 s is 0.48, which would round to 0.
        const double frames = std::max(1.0, std::round(options_.DurationSeconds * format.Layout.SampleRate));
        sink_->Input().SetFrameLimit(static_cast<ULONGLONG>(frames));
        length = L"for " + Seconds(options_.DurationSeconds);
    }
    sink_->Input().SetLeadingSilence(SilenceFrames(options_.SilenceSeconds, format.Layout.SampleRate));
    Note(L"capturing " + DescribePcmFormat(format) + L" from " + DeviceText() + L" to " + path_ + L" " + length);
    return ExitCode::Success;
}

std::wstring Session::OutputFailureText(HRESULT hr) {
    // The folder is looked for first, whatever the error was, because Windows reports an attempt
    // to open a folder as a file merely as access denied.
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return L"it is a folder: name a file, for example " + path_ + (path_.back() == L'\\' ? L"" : L"\\") +
               L"capture.wav";
    }
    if (hr != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) return ErrorText(hr);
    SettingReport file;
    // On a sharing violation the replay's own input may be what holds the file. Both paths are
    // made full and compared without regard to case, so Take.wav and take.WAV in one folder match.
    if (options_.OpenValue == VN_SOURCE_WAV_FILE && SUCCEEDED(library_.ReadSetting(VN_ENV_WAV_FILE, &file)) &&
        CompareStringOrdinal(FullPath(file.Value).c_str(), -1, path_.c_str(), -1, TRUE) == CSTR_EQUAL) {
        return L"it is the file that the replay reads (" + DescribeWavFile(file) +
               L"): write the capture to another file";
    }
    return L"another program has it open: another capture into the same file, or a program that plays or edits "
           L"it; wait until it ends, or name another file";
}

// Up to the Run, nothing has reached the file.
void Session::DiscardOutput() {
    if (sink_) sink_->Input().DiscardOutput();
}

// Runs the graph and waits until Ctrl+C, a graph event, the clock or a stall ends it. Only the
// renderer is ended by the clock. With a sink, the way out as asked is an EC_COMPLETE event while
// the sink says it has finished, so a file's length depends on frames and not on the timing of
// this loop.
ExitCode Session::Capture() {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    OAEVENT graphEvent = 0;
    HRESULT hr = graph_.query(IID_IMediaControl, &control);
    if (SUCCEEDED(hr)) hr = graph_.query(IID_IMediaEvent, &events);
    // The handle belongs to the graph and must not be closed here.
    if (SUCCEEDED(hr)) hr = events->GetEventHandle(&graphEvent);
    if (FAILED(hr)) {
        DiscardOutput();
        return Fail(ExitCode::CaptureFailed, L"the graph offers no control: " + ErrorText(hr));
    }

    // A console event may end the process before the loop finishes the file.
    ConsoleStop stop([this] {
        if (sink_) sink_->Input().RefreshOutput();
    });
    // The device has been capturing since it was attached: count only what the run loses.
    overrunsCounted_ = library_.ReadOverruns(&overrunsAtRun_);
    // Both readings have to precede Run, or the first losses of the run would be missing from the
    // differences. A failed reading does not stop the capture; the summary then says why the
    // figure is missing.
    markRead_ = library_.ReadMark(&markAtRun_);
    hr = control->Run();
    if (FAILED(hr)) {
        // A Run that fails may have started some of the filters, so the graph is stopped before
        // the output is discarded.
        control->Stop();
        DiscardOutput();
        return Fail(ExitCode::CaptureFailed, L"the graph does not run: " + ErrorText(hr));
    }
    const bool console = IsConsole(stderr);
    const DWORD interval = console ? ConsoleProgressMilliseconds : PipeProgressMilliseconds;
    const HANDLE waits[] = {stop.Event(), reinterpret_cast<HANDLE>(graphEvent)};
    const ULONGLONG running = GetTickCount64();
    // Into a file the clock starts with the first audio; on the renderer with the run.
    ULONGLONG start = sink_ ? 0 : running;
    ULONGLONG nextProgress = running + interval;
    // Counted from the run and not from the first audio, so that a source which never delivers
    // anything also ends as stalled after 10 s.
    ULONGLONG lastGrowth = running;
    ULONGLONG lastBytes = 0;
    Ending ending = Ending::AsAsked;
    HRESULT abort = S_OK;
    double elapsed = 0;
    bool progressShown = false;
    for (;;) {
        DWORD timeout = interval;
        if (!sink_ && options_.DurationSeconds > 0) {
            // On the renderer the clock ends the run: wake when it is due.
            const double left = options_.DurationSeconds * 1000.0 - static_cast<double>(GetTickCount64() - start);
            // With 5 s asked and 4900 ms gone, the wait is 100 ms and not the whole interval.
            // Rounding up avoids waking just before the end, and the clamp turns an overdue,
            // negative rest into 0 before the conversion to an unsigned type.
            timeout = static_cast<DWORD>(std::clamp(std::ceil(left), 0.0, static_cast<double>(interval)));
        }
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, timeout);
        const ULONGLONG now = GetTickCount64();
        if (!sink_) elapsed = static_cast<double>(now - start) / 1000.0;
        // When both handles are signalled the wait reports the lower index, so Ctrl+C takes
        // precedence over a graph event that is still queued.
        if (woken == WAIT_OBJECT_0) {
            ending = Ending::Interrupted;
            break;
        }
        if (TakeGraphEvents(events.get(), &ending, &abort)) break;
        if (sink_) {
            const SinkProgress progress = sink_->Input().Progress(false);
            const ULONGLONG bytes = progress.Bytes;
            // The tick stays 0 until audio has arrived; the elapsed time below then reads 0.0.
            start = progress.FirstAudioTick;
            if (bytes != lastBytes) {
                lastBytes = bytes;
                lastGrowth = now;
            } else if (now - lastGrowth >= StallMilliseconds) {
                ending = Ending::Stalled;
                break;
            }
        }
        // The first audio may arrive after now was taken, which makes start the later of the two.
        // Without the comparison the unsigned difference would wrap to a huge time.
        if (sink_) elapsed = start != 0 && now > start ? static_cast<double>(now - start) / 1000.0 : 0.0;
        if (!sink_ && options_.DurationSeconds > 0 && elapsed >= options_.DurationSeconds) break;
        // Graph events wake the loop as well: the line keeps its own pace.
        if (now < nextProgress) continue;
        nextProgress = now + interval;
        const std::wstring line = sink_ ? FormatProgress(elapsed, sink_->Input().Progress(true)) : FormatElapsed(elapsed);
        // The carriage return overwrites the previous line on a console, and the three spaces
        // cover what a slightly longer one would leave behind. Elsewhere each state gets its own
        // line.
        WriteText(stderr, console ? L"\r" + line + L"   " : line + L"\n");
        progressShown = true;
    }
    // The rewritten line has no line end yet; without this the next text would start behind it.
    if (console && progressShown) WriteText(stderr, L"\n");
    // Stopping first ends the flow of samples, so that Finish closes a file to which nothing is
    // being written any more.
    control->Stop();
    const ExitCode code = Finish(ending, abort, elapsed);
    // Comes after Finish, so the file has been closed or discarded and the summary written before
    // the stop is told that the work is done.
    stop.Done();
    return code;
}

// Empties the queue without waiting, as the timeout is 0. An EC_COMPLETE from a finished sink
// leaves the ending untouched, so the caller's AsAsked stands. On the renderer a completion can
// only mean that the source ran out, since the loop itself keeps the time there.
bool Session::TakeGraphEvents(IMediaEvent* events, Ending* ending, HRESULT* abort) {
    bool over = false;
    LONG code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        switch (code) {
        case EC_COMPLETE:
            over = true;
            if (sink_ && sink_->Input().FileFull()) {
                *ending = Ending::FileFull;
            } else if (!sink_ || !sink_->Input().Finished()) {
                *ending = Ending::SourceEnded;
            }
            break;
        case EC_ERRORABORT:
        case EC_ERRORABORTEX:
        case EC_STREAM_ERROR_STOPPED:
            // For these three events the first parameter is the HRESULT of the failure.
            over = true;
            *ending = Ending::Aborted;
            *abort = static_cast<HRESULT>(first);
            break;
        case EC_USERABORT:
            over = true;
            *ending = Ending::Interrupted;
            break;
        default:
            break;
        }
        // Each event taken from the queue may own memory or references through its parameters, so
        // this is due even for the codes ignored above, and only after the first parameter has
        // been read.
        events->FreeEventParams(code, first, second);
    }
    return over;
}

ExitCode Session::Finish(Ending ending, HRESULT abort, double elapsedSeconds) {
    if (!sink_) {
        if (ending == Ending::Aborted) return Fail(ExitCode::CaptureFailed, L"the capture failed: " + ErrorText(abort));
        // Tenths are as fine as this clock deserves, since the loop wakes a little late: 5.016 s
        // becomes 5 and reads "played 5 s".
        const double played = std::round(elapsedSeconds * 10) / 10;
        std::wstring text = L"played " + Seconds(played) + L" of " + DescribePcmFormat(requested_) + L" from " +
                            DeviceText() + (ending == Ending::Interrupted ? L", stopped by Ctrl+C\n" : L"\n");
        if (ending == Ending::SourceEnded) {
            text += L"  ended:    " + (options_.OpenValue == VN_SOURCE_WAV_FILE
                                           ? PrintedText(L"the WAV file ended after about %.1f s", played)
                                           : std::wstring(EndingTexts[static_cast<int>(ending)])) +
                    L"\n";
        }
        WriteText(stdout, text);
        return ExitCode::Success;
    }
    CaptureSinkPin& input = sink_->Input();
    CaptureSummary summary;
    summary.Path = path_;
    // Format, progress and write failure are collected while the output is still open; closing or
    // discarding comes after them.
    summary.Format = input.Format();
    summary.Progress = input.Progress(false);
    const HRESULT writeFailure = input.Failure();
    // A file without audio is no capture: none is left behind.
    const bool empty = summary.Progress.Bytes == 0;
    const HRESULT closed = empty ? input.DiscardOutput() : input.CloseOutput();
    summary.Source = SourceText();
    summary.Overruns = OverrunText(summary.Format.Layout.SampleRate);
    // Needs the Progress and Format filled in above: the frame count cuts off what lies behind the
    // end of the file, and the rate turns frames into seconds.
    ReportLosses(&summary);
    // A replay that runs out before the time asked for ends the capture there.
    summary.Ending = ending == Ending::SourceEnded && options_.OpenValue == VN_SOURCE_WAV_FILE
                         ? FormatReplayEnd(summary)
                         : EndingTexts[static_cast<int>(ending)];
    if (empty) {
        const std::wstring left = closed == S_FALSE ? path_ + L" was left as it was" : L"no file was left at " + path_;
        WriteText(stdout, L"no audio arrived from " + summary.Source + L"; " + left + L"\n");
    } else {
        WriteText(stdout, FormatSummary(summary));
    }

    // The summary is out by now; what follows only picks the exit code. A failed write outranks a
    // failed close, and both outrank the way the capture ended, so even a run that ended as asked
    // fails when its file is incomplete.
    if (FAILED(writeFailure)) return Fail(ExitCode::FileFailed, L"writing " + path_ + L" failed: " + ErrorText(writeFailure));
    if (FAILED(closed)) return Fail(ExitCode::FileFailed, L"finishing " + path_ + L" failed: " + ErrorText(closed));
    // Aborted and Stalled are left to the switch below, which can name a better cause than the
    // missing audio.
    if (empty && ending != Ending::Aborted && ending != Ending::Stalled) {
        const std::wstring why = ending == Ending::SourceEnded && options_.OpenValue == VN_SOURCE_WAV_FILE
                                     ? L"the WAV file of the replay holds no audio: name one that does"
                                 : ending == Ending::Interrupted ? L"the capture was stopped before any audio arrived"
                                                                 : L"the source ended before any audio arrived";
        return Fail(ExitCode::CaptureFailed, L"no audio captured: " + why);
    }
    switch (ending) {
    case Ending::Aborted:
        return Fail(ExitCode::CaptureFailed, L"the capture failed: " + ErrorText(abort));
    case Ending::Stalled:
        return Fail(ExitCode::DeviceFailed, L"no audio arrived from " + DeviceText() + L" for " +
                                                Seconds(StallMilliseconds / 1000.0) + L"; did the device open?");
    case Ending::FileFull:
        return Fail(ExitCode::FileFailed, L"the file reached the 4 GiB size limit of a WAV file before the end of the "
                                          L"capture; it holds the audio up to there");
    // With audio in the file, a stop by Ctrl+C or a source that ran out counts as success; the
    // summary has already named that ending.
    default:
        return ExitCode::Success;
    }
}

std::wstring Session::AddedFilters() const {
    std::wstring names;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph_->EnumFilters(filters.put()))) return L"the audio renderer";
    ComPtr<IBaseFilter> added;
    while (filters->Next(1, added.put(), nullptr) == S_OK) {
        FILTER_INFO info = {};
        if (added.get() == filter_.get() || FAILED(added->QueryFilterInfo(&info))) continue;
        // QueryFilterInfo adds a reference to the graph it returns. Left unreleased, it would keep
        // the graph alive after the session.
        if (info.pGraph != nullptr) info.pGraph->Release();
        names += (names.empty() ? L"'" : L", '") + std::wstring(info.achName) + L"'";
    }
    return names.empty() ? L"the audio renderer" : names;
}

std::wstring Session::OverrunText(DWORD sampleRate) {
    DeviceOverruns now;
    HRESULT hr = overrunsCounted_;
    if (SUCCEEDED(hr)) hr = library_.ReadOverruns(&now);
    if (FAILED(hr)) return L"not reported: " + ExplainLibraryFailure(library_, hr);
    // The library's figures are running totals, so the run's share is a difference. With 3
    // overruns before and 5 now, and 480 more frames lost at 48000, the text is "2 (480 frames
    // lost, 0.01 s of audio)".
    const ULONGLONG framesLost = now.FramesLost - overrunsAtRun_.FramesLost;
    std::wstring text = std::to_wstring(now.Overruns - overrunsAtRun_.Overruns);
    if (framesLost > 0) {
        text += L" (" + std::to_wstring(framesLost) + L" frames lost";
        if (sampleRate != 0) text += L", " + Seconds(static_cast<double>(framesLost) / sampleRate) + L" of audio";
        text += L")";
    }
    return text;
}

void Session::ReportLosses(CaptureSummary* summary) {
    std::vector<DeviceLoss> losses;
    HRESULT hr = markRead_;
    if (SUCCEEDED(hr)) hr = library_.ReadLosses(markAtRun_.Losses, &losses);
    if (FAILED(hr)) {
        summary->Losses = L"not reported: " + ExplainLibraryFailure(library_, hr);
        return;
    }
    // Losses are placed on the file's own time line. If the mark's next frame is 1000 and a loss
    // begins at frame 49000, it lies 48000 frames into the file, which at 48000 Hz is 1.000 s.
    const ULONGLONG fileFrames = summary->Progress.Frames;
    const double rate = summary->Format.Layout.SampleRate;
    for (const DeviceLoss& loss : losses) {
        // The file begins with the frame that the pin read first after the mark.
        const ULONGLONG at = loss.FirstFrame > markAtRun_.NextFrame ? loss.FirstFrame - markAtRun_.NextFrame : 0;
        // A loss that begins at or behind the last written frame is not in the file and is
        // dropped. The test also keeps the subtraction below from wrapping.
        if (at >= fileFrames || rate == 0) continue;
        // A loss is cut at the end of the file: with 60000 frames written, one of 24000 frames
        // that begins at 48000 counts for 12000, or 0.25 s at 48000 Hz.
        const ULONGLONG frames = std::min(loss.Frames, fileFrames - at);
        summary->LossSpans.push_back(
            {static_cast<double>(at) / rate, static_cast<double>(frames) / rate, loss.Ongoing});
    }
    // Counts the spans kept for the file, which can be fewer than the losses the library returned.
    summary->Losses = std::to_wstring(summary->LossSpans.size());
    if (!summary->LossSpans.empty()) summary->Losses += L" (silence where the device was away)";
}

std::wstring Session::SourceText() {
    switch (options_.OpenValue) {
    case VN_SOURCE_DEFAULT_DEVICE:
        return L"the system's default recording device";
    case VN_SOURCE_TEST_SIGNAL:
        return L"the device library's built-in test signal";
    case VN_SOURCE_LOOPBACK:
        return L"what the system plays (the default render device's loopback)";
    case VN_SOURCE_WAV_FILE: {
        SettingReport file;
        if (SUCCEEDED(library_.ReadSetting(VN_ENV_WAV_FILE, &file))) return DescribeWavFile(file);
        return L"the WAV file replay";
    }
    default:
        break;
    }
    // Other open values are looked up in a fresh list. If the list fails or no longer holds the
    // device, the text falls back to the open value.
    std::vector<DeviceSourceInfo> sources;
    if (SUCCEEDED(library_.ListSources(&sources))) {
        // Duplicates are numbered as in List, so the summary uses the same name for a device as
        // --list.
        for (const DeviceSourceInfo& source : NumberDuplicateNames(sources)) {
            if (source.OpenValue == options_.OpenValue) {
                return L"the recording device '" + source.Name + L"' (" + DeviceSourceText(source.OpenValue) + L")";
            }
        }
    }
    return L"the device library's source " + DeviceText();
}

std::wstring Session::DeviceText() const {
    const std::wstring openValue = L"open value " + HexText(options_.OpenValue);
    // A source given as a number is shown by its open value alone, as quoting it too would say the
    // same thing twice. An empty name is no problem: its first character is then the terminator,
    // which is not a digit.
    if (std::iswdigit(options_.DeviceName[0])) return openValue;
    return L"'" + options_.DeviceName + L"' (" + openValue + L")";
}

}  // namespace

ExitCode RunCaptureSession(const CaptureOptions& options) {
    ComApartment apartment;
    if (FAILED(apartment.Result())) {
        return Fail(ExitCode::CaptureFailed, L"COM does not initialise: " + ErrorText(apartment.Result()));
    }
    // Declared after the apartment and therefore destroyed before it, so the session's COM objects
    // are released while COM is still initialised.
    Session session(options);
    return options.Check ? session.Check() : session.Run();
}
