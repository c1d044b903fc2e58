// The shipped module as the system's audio capture devices, used as an ordinary
// DirectShow program uses one: regsvr32 registers it, the system device enumerator
// lists its instances, and each instance, bound from its moniker and rendered by the
// capture graph builder into the platform's sample grabber, delivers its source. No
// Halcyra header is used: only the platform's interfaces, and the device library's
// client where a test reads what the library counted.
#include "CaptureHost.h"
#include "CaseName.h"
#include "ClassIdText.h"
#include "ClassOverride.h"
#include "DeviceLibraryClient.h"
#include "FilterLoader.h"
#include "HostFormatChoice.h"
#include "LinuxCommand.h"
#include "ModuleLookup.h"
#include "Timing.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

namespace {

// Registration and device graphs start processes and open devices: twice the hang guard.
constexpr DWORD kDeviceGuardMs = 2 * kHangGuardMs;
// The same name serves as a path, joined to ProgramFolder(), and as a loaded module's name for
// GetModuleHandleW. It has no separator in front, so the folder it is joined to must end in one.
const wchar_t kModuleFile[] = L"halcyra.ax";
// Registration adds this class next to kCaptureDeviceClass, which owns the instances in the device
// category. The tests look for this one by its registry key alone; it is the class that remains
// when only the old filter mapper is there.
const CLSID kCaptureFilterClass = {0x06a36817, 0x74c9, 0x4039, {0xac, 0x0d, 0x1d, 0xcb, 0x65, 0x12, 0xa7, 0x14}};
// InstanceNamed and FixedNames match these four names as whole strings, so a change in the
// module's wording, even of a space, makes the tests miss the instance.
const wchar_t kTestSignal[] = L"Varnock Halcyra (test signal)";
const wchar_t kDefaultDevice[] = L"Varnock Halcyra (default recording device)";
const wchar_t kWavReplay[] = L"Varnock Halcyra (WAV replay)";
const wchar_t kWhatYouHear[] = L"Varnock Halcyra (what you hear)";
// Carries an instance name from the test that removes an endpoint to the child process that opens
// it. The child's test fails at once when the variable is not set.
const wchar_t kGoneEndpointChild[] = L"HALCYRA_TEST_GONE_ENDPOINT_CHILD";
// The device library's VN_E_NO_DEVICE: no active recording device has the identifier.
constexpr HRESULT kNoSuchDevice = static_cast<HRESULT>(0x80040A0AL);
// The device library's test signal: a sine of 997 Hz with its peak at -6 dBFS.
constexpr double kSignalHz = 997;
// As a fraction of full scale: 10 to the power of -0.3, about 0.501. ExpectTone allows 0.02 either
// way.
const double kSignalPeak = std::pow(10.0, -6.0 / 20);
// The tone fed from Linux into the sound server.
constexpr double kFedHz = 600;

// The exit code starts as all ones, so a program that never started cannot pass for one that
// returned 0.
struct ProgramRun {
    DWORD ExitCode = ~0u;
    std::string Output;
};

// Returns the whole file as bytes. A file that cannot be opened gives the same empty string as an
// empty one, so callers check the text for what they need.
std::string ReadShared(const std::wstring& path) {
    std::string text;
    // All three kinds of sharing are allowed because another process may still hold the file open
    // for writing; with less, the open would fail with a sharing violation.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// Runs a program of the prefix; with captureOutput, its output goes to a file of its
// own, since the runtime's service processes may inherit the handle and keep it open
// (a pipe would never end).
ProgramRun RunProgram(const std::wstring& commandLine, bool captureOutput = false) {
    // The running number gives each call a file of its own, so a file that a service process still
    // holds from an earlier run does not stand in the way of the next.
    static int runs = 0;
    ProgramRun run;
    const std::wstring outputPath = TemporaryPath((L"output-" + std::to_wstring(++runs) + L".txt").c_str());
    // The TRUE makes the file's handle inheritable. The child gets it only together with the
    // inherit flag passed to CreateProcessW, which is captureOutput.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = INVALID_HANDLE_VALUE;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (captureOutput) {
        output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(output, INVALID_HANDLE_VALUE) << GetLastError();
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it gets a modifiable copy and not the
    // caller's constant string.
    std::wstring command = commandLine;
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, captureOutput, 0, nullptr, nullptr,
                                        &startup, &process);
    if (!started) ADD_FAILURE() << "the program did not start: " << GetLastError();
    // The child has its own inherited handle by now. This one is closed whether or not the program
    // started.
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (started) {
        // If the wait times out, the exit code read next is STILL_ACTIVE (259), so a caller that
        // expects 0 fails as well as this check.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, kDeviceGuardMs), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &run.ExitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (captureOutput) {
        // Read only after the program has ended, so its own output is complete by then. The file
        // is deleted at once; the sharing for deletion given at its creation permits that even
        // while a service process has it open.
        run.Output = ReadShared(outputPath);
        DeleteFileW(outputPath.c_str());
    }
    return run;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The arguments stand directly before the quoted path, so a switch has to bring its own trailing
// space, as in "/u ". The /s keeps regsvr32 from showing a message box, which would hold the run
// until someone closed it. The result is the exit code, 0 for success.
DWORD Regsvr32(const std::wstring& arguments, const std::wstring& module = ProgramFolder() + kModuleFile) {
    return RunProgram(L"regsvr32.exe /s " + arguments + Quoted(module)).ExitCode;
}

// A set drops repeated names, so a test that must notice duplicates compares the number of
// instances too.
std::set<std::wstring> Names(const std::vector<CategoryInstance>& instances) {
    std::set<std::wstring> names;
    for (const CategoryInstance& instance : instances) names.insert(instance.FriendlyName);
    return names;
}

std::set<std::wstring> FixedNames() { return {kDefaultDevice, kTestSignal, kWavReplay, kWhatYouHear}; }

// Enumerates the category afresh on each call, so it sees what the latest registration left. The
// first instance of that name is returned as a copy, since the list it comes from ends with the
// loop.
std::optional<CategoryInstance> InstanceNamed(const std::wstring& name) {
    for (CategoryInstance& instance : CaptureDeviceInstances()) {
        if (instance.FriendlyName == name) return instance;
    }
    return std::nullopt;
}

// Checks only that the class has an InprocServer32 key, not which module the key names. Any
// failure to open the key counts as its absence.
bool ClassKeyExists(const CLSID& classId) {
    WCHAR text[kClassIdUnits];
    StringFromGUID2(classId, text, kClassIdUnits);
    HKEY key = nullptr;
    const std::wstring path = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// An instance of the category as another registration would leave it.
HRESULT RegisterInstance(const CLSID& classId, const wchar_t* name, const VARIANT* source) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  mapper.put_void());
    if (FAILED(hr)) return hr;
    // No pins are described: the count in the zeroed structure stays 0, which version 1 allows.
    // The category entry is what these tests need.
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    // With this merit the graph manager does not try the filter on its own when it connects pins,
    // so the test entry cannot end up in other graphs.
    filter.dwMerit = MERIT_DO_NOT_USE;
    ComPtr<IMoniker> moniker;
    // The name is passed twice: as the friendly name and as the instance's key under the category.
    // UnregisterInstance finds the entry by that key, so the two must stay the same.
    hr = mapper->RegisterFilter(classId, name, moniker.put(), &CLSID_AudioInputDeviceCategory, name, &filter);
    // A null source stops here with the entry already made, which gives an instance without a
    // Source property.
    if (FAILED(hr) || source == nullptr) return hr;
    ComPtr<IPropertyBag> bag;
    if (FAILED(hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()))) return hr;
    // Write takes a pointer to a non-const VARIANT although it only reads it, hence the cast. The
    // caller keeps the value and clears it.
    return bag->Write(L"Source", const_cast<VARIANT*>(source));
}

// Straight from the registry: the runtime's 64-bit UnregisterFilter with a category
// does not keep the caller's callee-saved registers (see CaptureDeviceRegistration.cpp).
void UnregisterInstance(const wchar_t* name) {
    WCHAR category[kClassIdUnits];
    StringFromGUID2(CLSID_AudioInputDeviceCategory, category, kClassIdUnits);
    // Removes the instance's key with everything under it. The result is not looked at, so a name
    // that is not registered is no error.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + category + L"\\Instance\\" + name).c_str());
}

// A process environment variable for the length of a test; children inherit it.
class ScopedEnvironment {
public:
    // Remembers the old value before setting the new one. The object has to live as long as the
    // graph that depends on the variable, which is why some tests keep it in the fixture.
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[1024];
        const DWORD length = GetEnvironmentVariableW(name, old, 1024);
        // A length of 0 stands for a variable that is unset or empty, and 1024 or more for one
        // that did not fit. In these cases previous_ stays empty and the destructor removes the
        // variable.
        if (length > 0 && length < 1024) previous_ = std::wstring(old, length);
        SetEnvironmentVariableW(name, value);
    }
    // A null value deletes the variable, so one that was not set before the test is not left
    // behind as an empty one.
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr); }

private:
    std::wstring name_;
    std::optional<std::wstring> previous_;
};

// A stereo 16-bit sine at 48000 Hz, the same on both channels.
std::vector<BYTE> StereoTone(double frequency, double amplitude, double seconds) {
    std::vector<BYTE> data;
    for (int frame = 0; frame < static_cast<int>(seconds * 48000); ++frame) {
        // An amplitude of 0.5 peaks at 16384. It must stay below 1, since 1.0 would reach 32768,
        // one more than a 16-bit sample holds.
        const auto value = static_cast<INT16>(std::lround(amplitude * 32768 * std::sin(2 * 3.14159265358979 * frequency * frame / 48000)));
        for (int channel = 0; channel < 2; ++channel) {
            // Low byte first, as PCM in a WAV file is stored. Two channels of two bytes make a
            // frame of 4 bytes, so three seconds are 144000 frames or 576000 bytes.
            data.push_back(static_cast<BYTE>(value));
            data.push_back(static_cast<BYTE>(value >> 8));
        }
    }
    return data;
}

// Joins the data and loses the sample boundaries and stamps, so tests that check those go through
// the samples themselves.
std::vector<BYTE> Concatenate(const std::vector<GrabbedSample>& samples) {
    std::vector<BYTE> bytes;
    for (const GrabbedSample& sample : samples) bytes.insert(bytes.end(), sample.Bytes.begin(), sample.Bytes.end());
    return bytes;
}

// The reference points into the type's own format block and is good only until FreeType is called
// on that type. It needs a type that already has a block, which for the connected type means after
// Render.
const WAVEFORMATEX& WaveOf(const AM_MEDIA_TYPE& type) { return *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat); }

// Frees what the structure points to and clears it, but not the structure itself: a type allocated
// by GetFormat or GetStreamCaps needs CoTaskMemFree afterwards. Because it is cleared, a second
// call does nothing, so the fixture's destructor may follow a test that has already freed the
// connected type.
void FreeType(AM_MEDIA_TYPE* type) {
    if (type->cbFormat != 0) CoTaskMemFree(type->pbFormat);
    if (type->pUnk != nullptr) type->pUnk->Release();
    *type = AM_MEDIA_TYPE{};
}

// Every channel carries the tone at its frequency, measured over the bytes given.
void ExpectTone(const std::vector<BYTE>& bytes, const WAVEFORMATEX& format, double frequency,
                std::optional<double> peak) {
    // Each channel is measured on its own, so one silent or swapped channel cannot hide behind a
    // good one. The peak is checked only where the caller gives one; recordings through the sound
    // server pass none.
    for (WORD channel = 0; channel < format.nChannels; ++channel) {
        SCOPED_TRACE(channel);
        const ToneMeasure tone =
            MeasureTone(ChannelValues(bytes, format.nChannels, format.wBitsPerSample, channel), format.nSamplesPerSec,
                        frequency);
        EXPECT_GT(tone.Share, 0.9);
        if (peak) {
            EXPECT_NEAR(tone.Peak, *peak, 0.02);
        }
    }
}

// A host's graph around one capture device.
class CaptureHostTest : public testing::Test {
protected:
    void TearDown() override {
        // The graph goes first because its filter keeps the module in use. Only then can the call
        // with a delay of 0 unload the module at once, so that the next test starts without it.
        graph.reset();
        CoFreeUnusedLibrariesEx(0, 0);
    }

    // Binds the instance as the device enumerator's clients do and renders its capture pin.
    void Open(const std::wstring& name) {
        // A failed ASSERT in this helper returns from the helper only. Callers therefore wrap it
        // in ASSERT_NO_FATAL_FAILURE, or the test would go on without a graph.
        const std::optional<CategoryInstance> instance = InstanceNamed(name);
        ASSERT_TRUE(instance) << "no instance named " << std::string(name.begin(), name.end());
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(instance->Moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
        OpenFilter(filter.get(), name.c_str());
    }
    void OpenFilter(IBaseFilter* filter, const wchar_t* name) {
        // Replaces any earlier graph with a new one. The filter comes from a moniker in Open, or
        // straight from its class in the test that uses no moniker.
        graph = std::make_unique<CaptureGraph>();
        ASSERT_EQ(graph->Build(filter, name), S_OK);
    }
    void Render() {
        // The connected type exists only once the pin is rendered, so it is read here and kept for
        // the tests. It receives an allocated format block; a test that renders several instances
        // frees it before the next call.
        ASSERT_EQ(graph->Render(), S_OK);
        ASSERT_EQ(graph->ConnectedType(&connected), S_OK);
    }
    // Suggests buffers of that size, renders, and sees them agreed.
    void RenderWithBuffers(LONG bytes) {
        // The suggestion has to come before Render, because the buffers are agreed while the pins
        // connect. After connecting, the agreed size is read back, since a suggestion alone binds
        // nobody.
        ComPtr<IAMBufferNegotiation> negotiation = CaptureInterface<IAMBufferNegotiation>(IID_IAMBufferNegotiation);
        ASSERT_TRUE(negotiation);
        // The fields are buffer count, buffer size, alignment and prefix; -1 leaves a value to the
        // filter, so only the size is asked for.
        const ALLOCATOR_PROPERTIES suggestion = {-1, bytes, -1, -1};
        ASSERT_EQ(negotiation->SuggestAllocatorProperties(&suggestion), S_OK);
        ASSERT_NO_FATAL_FAILURE(Render());
        ALLOCATOR_PROPERTIES agreed = {};
        ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
        EXPECT_EQ(agreed.cbBuffer, bytes);
    }
    template <class T>
    ComPtr<T> CaptureInterface(REFIID iid) {
        // A failed search is recorded without ending the test and gives an empty pointer, so
        // callers assert the pointer before using it.
        ComPtr<T> itf;
        EXPECT_EQ(graph->Builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, graph->Capture.get(), iid,
                                                itf.put_void()),
                  S_OK);
        return itf;
    }
    // Runs until that much audio arrived, then stops; the samples of the run.
    std::vector<GrabbedSample> RunFor(double seconds) {
        // For 48000 Hz stereo 16-bit, one second is 192000 bytes. The result may hold more, as
        // samples go on arriving until the stop, so tests treat the length as a minimum.
        const auto bytes = static_cast<size_t>(WaveOf(connected).nAvgBytesPerSec * seconds);
        EXPECT_EQ(graph->Run(), S_OK);
        EXPECT_TRUE(graph->WaitForBytes(bytes)) << "the audio did not arrive";
        EXPECT_EQ(graph->Stop(), S_OK);
        return graph->Collector.Take();
    }
    // Plays the tone into the sound server while the graph runs and returns the bytes
    // from 0.5 s after its onset on, 1 s of them: a player that has just started may
    // still underrun its first fractions of a second, which is not the capture's doing.
    std::vector<BYTE> RecordFedTone() {
        const std::wstring wav = TemporaryPath(L"fed-tone.wav");
        // Three seconds of tone cover the 1.5 s that are needed after its onset.
        EXPECT_TRUE(WriteWavFile(wav, PlainPcm(2, 48000, 16), StereoTone(kFedHz, 0.5, 3.0)));
        const WAVEFORMATEX& format = WaveOf(connected);
        std::vector<BYTE> tone;
        // The graph runs before the player starts, so the silence ahead of the tone is recorded
        // too and the onset can be found inside the recording.
        EXPECT_EQ(graph->Run(), S_OK);
        {
            LinuxCommand player("paplay --latency-msec=10 '" + UnixPath(wav).value_or("") + "'");
            EXPECT_TRUE(player.Started());
            // The onset is the byte offset, in the recorded bytes, of the first loud frame. It is
            // found once and then kept.
            std::optional<size_t> onset;
            const DWORD start = GetTickCount();
            std::vector<BYTE> bytes;
            // The unsigned difference stays right even when the tick count wraps to 0 during the
            // wait.
            while (GetTickCount() - start < kDeviceGuardMs) {
                // Takes what has arrived since the last turn and appends it, so the offsets in
                // bytes stay valid from one turn to the next.
                const std::vector<BYTE> more = Concatenate(graph->Collector.Take());
                bytes.insert(bytes.end(), more.begin(), more.end());
                if (!onset) {
                    const std::vector<double> values = ChannelValues(bytes, format.nChannels, format.wBitsPerSample, 0);
                    // The tone is played at an amplitude of 0.5; half of that is well above
                    // silence and is reached early in the first loud cycle. Only channel 0 is
                    // searched.
                    const auto loud = std::find_if(values.begin(), values.end(), [](double v) { return std::abs(v) > 0.25; });
                    // The index counts frames, so it is multiplied by the frame size: frame 100 of
                    // a 4-byte format starts at byte 400.
                    if (loud != values.end()) onset = (loud - values.begin()) * format.nBlockAlign;
                }
                // Divided and multiplied by the frame size so that the cut falls between frames.
                // At 192000 bytes a second, wanted is 288000 and first lies 96000 after the onset,
                // which leaves 192000 bytes, one second.
                const size_t wanted = static_cast<size_t>(1.5 * format.nAvgBytesPerSec) / format.nBlockAlign * format.nBlockAlign;
                if (onset && bytes.size() >= *onset + wanted) {
                    const size_t first = *onset + static_cast<size_t>(0.5 * format.nAvgBytesPerSec) / format.nBlockAlign *
                                                      format.nBlockAlign;
                    tone.assign(bytes.begin() + first, bytes.begin() + *onset + wanted);
                    break;
                }
                Sleep(20);
            }
            // The player has to finish before its file is deleted, and before the next recording
            // starts, which could otherwise pick up the end of this tone.
            player.Wait();
        }
        EXPECT_EQ(graph->Stop(), S_OK);
        DeleteFileW(wav.c_str());
        // The tone stays empty when the time ran out before the onset and 1.5 s after it had been
        // recorded.
        EXPECT_FALSE(tone.empty()) << "the tone fed from Linux never arrived";
        return tone;
    }
    static bool HasEndpoint() { return !ActiveEndpointNames().empty(); }

    std::unique_ptr<CaptureGraph> graph;
    AM_MEDIA_TYPE connected = {};
    // Frees the type in the destructor, which runs after TearDown has released the graph and also
    // when a test ended early on a failed assertion.
    ~CaptureHostTest() override { FreeType(&connected); }
};

// The module registered for the whole suite, as a user registers it once.
class CaptureDevices : public CaptureHostTest {
protected:
    // Derived fixtures inherit these two functions, so each suite built on this class registers
    // the module before its first test and unregisters it after its last one.
    static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(L""), 0u); }
    static void TearDownTestSuite() { EXPECT_EQ(Regsvr32(L"/u "), 0u); }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself.
#define SKIP_WITHOUT_AUDIO_SERVER() \
    if (!HasEndpoint()) GTEST_SKIP() << "no capture endpoint: the private audio server is not running"

TEST_F(CaptureDevices, TheEnumeratorListsTheFixedSourcesAndOnePerEndpointAndPerRenderEndpoint) {
    std::set<std::wstring> expected = FixedNames();
    for (const std::wstring& endpoint : ActiveEndpointNames()) expected.insert(L"Varnock Halcyra (" + endpoint + L")");
    for (const std::wstring& endpoint : ActiveEndpointNames(eRender)) {
        expected.insert(L"Varnock Halcyra (what you hear: " + endpoint + L")");
    }
    const std::vector<CategoryInstance> instances = CaptureDeviceInstances();
    EXPECT_EQ(Names(instances), expected);
    // The comparison of sets would pass with two instances of one name, so the count is checked as
    // well.
    EXPECT_EQ(instances.size(), expected.size());
    // Registering again replaces the instances rather than adding to them.
    ASSERT_EQ(Regsvr32(L""), 0u);
    EXPECT_EQ(CaptureDeviceInstances().size(), expected.size());
}

TEST_F(CaptureDevices, EachInstanceIsFoundAsACaptureSourceAndDeliversTheTestSignal) {
    ASSERT_NO_FATAL_FAILURE(Open(kTestSignal));
    ComPtr<IPin> pin;
    // The TRUE asks for a pin that is not connected yet, so this search has to come before Render.
    EXPECT_EQ(graph->Builder->FindPin(graph->Capture.get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, TRUE,
                                      0, pin.put()),
              S_OK);
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(graph->Capture.query(IID_IAMFilterMiscFlags, &flags), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    ASSERT_NO_FATAL_FAILURE(Render());
    const std::vector<GrabbedSample> samples = RunFor(1.0);
    ExpectTone(Concatenate(samples), WaveOf(connected), kSignalHz, kSignalPeak);
}

TEST_F(CaptureDevices, TheWavReplayInstanceReplaysTheNamedFile) {
    const std::wstring wav = TemporaryPath(L"replayed.wav");
    // The file is longer than the one second that is recorded, so its end does not fall into the
    // measured part.
    ASSERT_TRUE(WriteWavFile(wav, PlainPcm(2, 48000, 16), StereoTone(440, 0.25, 3.0)));
    // Set before the instance is opened, and kept until after the graph is gone.
    ScopedEnvironment file(L"VNINTRFC_WAV_FILE", wav.c_str());
    ASSERT_NO_FATAL_FAILURE(Open(kWavReplay));
    ASSERT_NO_FATAL_FAILURE(Render());
    ExpectTone(Concatenate(RunFor(1.0)), WaveOf(connected), 440, 0.25);
    // The graph is released before the file is deleted, as the filter may still have it open.
    graph.reset();
    DeleteFileW(wav.c_str());
}

// The tone is played into the render endpoint: the loopback instances record it too.
TEST_F(CaptureDevices, EveryEndpointInstanceTheDefaultAndWhatYouHearRecordTheToneFedFromLinux) {
    SKIP_WITHOUT_AUDIO_SERVER();
    std::vector<std::wstring> names = {kDefaultDevice, kWhatYouHear};
    for (const std::wstring& endpoint : ActiveEndpointNames()) names.push_back(L"Varnock Halcyra (" + endpoint + L")");
    for (const std::wstring& endpoint : ActiveEndpointNames(eRender)) {
        names.push_back(L"Varnock Halcyra (what you hear: " + endpoint + L")");
    }
    for (const std::wstring& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_NO_FATAL_FAILURE(Open(name));
        ASSERT_NO_FATAL_FAILURE(Render());
        // No peak is given: the tone passes through the sound server, so only its frequency is
        // checked and not its level.
        ExpectTone(RecordFedTone(), WaveOf(connected), kFedHz, std::nullopt);
        // Both are cleared for the next name: the graph so that the device is closed, the type
        // because the next Render fills the same member.
        graph.reset();
        FreeType(&connected);
    }
}

TEST_F(CaptureDevices, CreatedByClassWithoutABagItRecordsTheDefaultRecordingDevice) {
    SKIP_WITHOUT_AUDIO_SERVER();
    ComPtr<IBaseFilter> filter;
    // Created straight from the class, the filter gets no property bag and so no Source value,
    // unlike one bound from a moniker.
    ASSERT_EQ(CoCreateInstance(kCaptureDeviceClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void()),
              S_OK);
    ASSERT_NO_FATAL_FAILURE(OpenFilter(filter.get(), L"Capture"));
    ASSERT_NO_FATAL_FAILURE(Render());
    ExpectTone(RecordFedTone(), WaveOf(connected), kFedHz, std::nullopt);
}

// The capability is the index given to GetStreamCaps, whose type is then changed to the other
// values. The speaker mask matters to an extensible format only and is 0 for the plain ones.
struct FormatCase {
    const char* name;
    int capability;
    DWORD sampleRate;
    WORD channels;
    WORD bits;
    DWORD mask;
};

class CapabilityChosen : public CaptureDevices, public testing::WithParamInterface<FormatCase> {};

// As a host does: a capability's type, changed within its ranges, given to SetFormat
// before the capture pin is rendered.
TEST_P(CapabilityChosen, IsTheConnectionTypeTheByteRateAndTheTone) {
    const FormatCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open(kTestSignal));
    ComPtr<IAMStreamConfig> config = CaptureInterface<IAMStreamConfig>(IID_IAMStreamConfig);
    ASSERT_TRUE(config);
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    // The call allocates the type, so both its format block and the structure are freed below,
    // after the comparison with the connection.
    ASSERT_EQ(config->GetStreamCaps(c.capability, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_TRUE(c.channels >= caps.MinimumChannels && c.channels <= caps.MaximumChannels);
    EXPECT_TRUE(c.bits >= caps.MinimumBitsPerSample && c.bits <= caps.MaximumBitsPerSample);
    EXPECT_TRUE(c.sampleRate >= caps.MinimumSampleFrequency && c.sampleRate <= caps.MaximumSampleFrequency);
    ChooseFormatInType(type, c.sampleRate, c.channels, c.bits, c.mask);
    ASSERT_EQ(config->SetFormat(type), S_OK);
    ASSERT_NO_FATAL_FAILURE(Render());
    EXPECT_EQ(connected.cbFormat, type->cbFormat);
    // The whole format block is compared, so a change in any field counts, including the
    // extensible part.
    EXPECT_EQ(std::memcmp(connected.pbFormat, type->pbFormat, type->cbFormat), 0);
    FreeType(type);
    CoTaskMemFree(type);

    const std::vector<GrabbedSample> samples = RunFor(1.0);
    ASSERT_FALSE(samples.empty());
    // The stamps count the bytes at the connection's byte rate.
    size_t bytes = 0;
    for (const GrabbedSample& sample : samples) bytes += sample.Bytes.size();
    // The stamps are in units of 100 ns, hence 1e7 to the second. The span runs from the start of
    // the first sample to the end of the last, so a gap between samples would lower the byte rate
    // found.
    const double seconds = static_cast<double>(samples.back().End - samples.front().Start) / 1e7;
    EXPECT_NEAR(static_cast<double>(bytes) / seconds, WaveOf(connected).nAvgBytesPerSec,
                WaveOf(connected).nAvgBytesPerSec * 0.001);
    ExpectTone(Concatenate(samples), WaveOf(connected), kSignalHz, kSignalPeak);
}

// The first case runs at 88200 bytes a second, so its measured rate may be off by 88.2. The mask
// 0x3F has six bits set, one for each of the six channels.
INSTANTIATE_TEST_SUITE_P(Formats, CapabilityChosen, testing::Values(
    FormatCase{"Mono16Bit44100", 1, 44100, 1, 16, 0},
    FormatCase{"Mono8Bit16000", 1, 16000, 1, 8, 0},
    FormatCase{"SixChannelExtensible", 2, 48000, 6, 16, 0x3F}),
    CaseName());

// What each source delivers, as a host meets it: a type that the source cannot deliver
// is refused at SetFormat, with nothing changed, and the pin still connects in its own
// format; one that it can is the connection's type, as set, and what the samples carry.
enum class Instance { Sine, Counter, Wav, DefaultDevice, Endpoint };

// Where delivered is false, SetFormat must answer VFW_E_TYPE_NOT_ACCEPTED and the pin must keep
// the format it had before.
struct SourceCase {
    const char* name;
    Instance source;
    int capability;  // whose type the host changes: 1 plain, 2 extensible
    DWORD sampleRate;
    WORD channels;
    WORD bits;
    bool delivered;
};

// The replay's file: 48000 Hz stereo 16-bit, three seconds of a 440 Hz tone.
const WAVEFORMATEX kReplayedFormat = PlainPcm(2, 48000, 16);

UINT64 CounterAt(const BYTE* frame, UINT32 frameBytes) {
    UINT64 value = 0;
    // Copies at most eight bytes, and the rest of the value stays 0, so a 4-byte frame gives a
    // 32-bit count. The lowest byte comes first.
    std::memcpy(&value, frame, std::min<UINT32>(frameBytes, sizeof value));
    return value;
}

// Frame after frame counts up by one; a frame's bytes past the eighth are 0.
testing::AssertionResult CountsUp(const std::vector<BYTE>& bytes, UINT32 frameBytes) {
    // Two frames are the least in which counting can be seen, and a part of a frame at the end
    // would mean that a sample was cut inside one.
    if (bytes.size() < 2 * frameBytes || bytes.size() % frameBytes != 0) {
        return testing::AssertionFailure() << bytes.size() << " bytes are not frames of " << frameBytes;
    }
    // The count may start anywhere; only the steps after it are checked.
    const UINT64 first = CounterAt(bytes.data(), frameBytes);
    for (size_t at = 0; at < bytes.size(); at += frameBytes) {
        const UINT64 expected = first + at / frameBytes;
        if (CounterAt(&bytes[at], frameBytes) != expected) {
            return testing::AssertionFailure() << "frame " << at / frameBytes << " holds "
                                               << CounterAt(&bytes[at], frameBytes) << ", not " << expected;
        }
        // For six channels of 24 bits a frame has 18 bytes: 8 of counter and 10 that must be 0.
        // Frames of up to eight bytes skip this loop.
        for (UINT32 extra = 8; extra < frameBytes; ++extra) {
            if (bytes[at + extra] != 0) return testing::AssertionFailure() << "byte " << extra << " of a frame set";
        }
    }
    return testing::AssertionSuccess();
}

class SourceHost : public CaptureDevices {
protected:
    void TearDown() override {
        // The base releases the graph first, so the replay no longer has the file open when it is
        // deleted. For sources that wrote no file the deletion fails without harm.
        CaptureDevices::TearDown();
        DeleteFileW(wav.c_str());
        if (before != nullptr) {
            FreeType(before);
            CoTaskMemFree(before);
        }
    }
    // The instance, with the settings that its source needs, and its stream config;
    // none for a system device when there is no endpoint.
    void OpenSource(Instance source) {
        switch (source) {
        case Instance::Sine:
            break;
        case Instance::Counter:
            // The variable is set before the instance is opened below, and held by the fixture so
            // that it lasts through the whole test and not just this function.
            counter = std::make_unique<ScopedEnvironment>(L"VNINTRFC_SIGNAL", L"counter");
            break;
        case Instance::Wav:
            // Kept in the fixture so that the test can compare the delivered bytes with the file's
            // data.
            replayed = StereoTone(440, 0.25, 3.0);
            ASSERT_TRUE(WriteWavFile(wav, kReplayedFormat, replayed));
            file = std::make_unique<ScopedEnvironment>(L"VNINTRFC_WAV_FILE", wav.c_str());
            break;
        case Instance::DefaultDevice:
        case Instance::Endpoint:
            // Returns with config still empty, which tells the test to skip. A skip made here
            // would return from this function only.
            if (!HasEndpoint()) return;
            break;
        }
        ASSERT_NO_FATAL_FAILURE(Open(InstanceName(source)));
        config = CaptureInterface<IAMStreamConfig>(IID_IAMStreamConfig);
        ASSERT_TRUE(config);
        // Read before the test sets anything, so it is the format that a refused SetFormat must
        // leave in place. TearDown frees it.
        ASSERT_EQ(config->GetFormat(&before), S_OK);
    }
    static std::wstring InstanceName(Instance source) {
        switch (source) {
        case Instance::Sine:
        // The counter is the same instance as the sine; the environment variable set in OpenSource
        // makes the difference.
        case Instance::Counter:
            return kTestSignal;
        case Instance::Wav:
            return kWavReplay;
        case Instance::DefaultDevice:
            return kDefaultDevice;
        case Instance::Endpoint:
            // Takes the first endpoint, so the list must not be empty; OpenSource has checked that
            // before it asks for the name.
            return L"Varnock Halcyra (" + ActiveEndpointNames().front() + L")";
        }
        return {};
    }

    ComPtr<IAMStreamConfig> config;
    // The pin's format once the source is chosen, before a host sets one.
    AM_MEDIA_TYPE* before = nullptr;
    std::wstring wav = TemporaryPath(L"source-decides.wav");
    std::vector<BYTE> replayed;
    std::unique_ptr<ScopedEnvironment> counter;
    std::unique_ptr<ScopedEnvironment> file;
};

class SourceDecides : public SourceHost, public testing::WithParamInterface<SourceCase> {};

TEST_P(SourceDecides, WhatItCannotDeliverIsRefusedAtSetFormatAndWhatItCanIsDeliveredAsSet) {
    const SourceCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenSource(c.source));
    if (!config) GTEST_SKIP() << "no capture endpoint: the private audio server is not running";
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    ASSERT_EQ(config->GetStreamCaps(c.capability, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    // The speakers of the platform's table for stereo and 5.1.
    ChooseFormatInType(type, c.sampleRate, c.channels, c.bits, (1u << c.channels) - 1);
    // The capability says what the source delivers.
    EXPECT_EQ(c.sampleRate >= caps.MinimumSampleFrequency && c.sampleRate <= caps.MaximumSampleFrequency &&
                  c.channels >= caps.MinimumChannels && c.channels <= caps.MaximumChannels &&
                  c.bits >= caps.MinimumBitsPerSample && c.bits <= caps.MaximumBitsPerSample,
              c.delivered);

    // The result is kept and compared later, so that the format is read back after a refusal as
    // well as after a success.
    const HRESULT set = config->SetFormat(type);
    AM_MEDIA_TYPE* after = nullptr;
    ASSERT_EQ(config->GetFormat(&after), S_OK);
    // After a refusal the pin must still report its earlier format, and Render below must connect
    // in it.
    const AM_MEDIA_TYPE* expected = c.delivered ? type : before;
    EXPECT_EQ(set, c.delivered ? S_OK : VFW_E_TYPE_NOT_ACCEPTED);
    ASSERT_EQ(after->cbFormat, expected->cbFormat);
    EXPECT_EQ(std::memcmp(after->pbFormat, expected->pbFormat, expected->cbFormat), 0);
    ASSERT_NO_FATAL_FAILURE(Render());
    EXPECT_EQ(connected.cbFormat, expected->cbFormat);
    EXPECT_EQ(std::memcmp(connected.pbFormat, expected->pbFormat, expected->cbFormat), 0);
    // The expected type may be this very type, so both are freed only after the last comparison.
    for (AM_MEDIA_TYPE* own : {type, after}) {
        FreeType(own);
        CoTaskMemFree(own);
    }
    // A refused format has nothing to deliver, so these cases end once the pin has connected in
    // its own format.
    if (!c.delivered) return;

    const WAVEFORMATEX& format = WaveOf(connected);
    const std::vector<GrabbedSample> samples = RunFor(0.5);
    ASSERT_FALSE(samples.empty());
    const std::vector<BYTE> bytes = Concatenate(samples);
    for (const GrabbedSample& sample : samples) {
        EXPECT_EQ(sample.Bytes.size() % format.nBlockAlign, 0u);
        // Stamped at its own first frame, so each end is rounded on its own: a unit either way.
        EXPECT_NEAR(static_cast<double>(sample.End - sample.Start),
                    static_cast<double>(static_cast<REFERENCE_TIME>(sample.Bytes.size()) * 10000000 / format.nAvgBytesPerSec),
                    1.0);
    }
    if (c.source == Instance::Counter) {
        EXPECT_TRUE(CountsUp(bytes, format.nBlockAlign));
    }
    if (c.source == Instance::Wav) {
        // The run takes about half a second of a file of three seconds. The check also guards the
        // comparison below, which would read past the end of the file's data if more bytes had
        // come.
        ASSERT_LE(bytes.size(), replayed.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), replayed.begin())) << "not the file's bytes from its start";
    }
}

// The sine's limit lies at twice its frequency: 2 times 997 is 1994, which is refused, and 1995 is
// the next whole rate and accepted. The counter has no such limit and runs at 1000 Hz. A file is
// delivered only in its own rate, channels and width.
INSTANTIATE_TEST_SUITE_P(Table, SourceDecides, testing::Values(
    SourceCase{"SineAt1000Hz", Instance::Sine, 1, 1000, 2, 16, false},
    SourceCase{"SineAt1994Hz", Instance::Sine, 2, 1994, 1, 24, false},
    SourceCase{"SineAt1995Hz", Instance::Sine, 1, 1995, 1, 16, true},
    SourceCase{"CounterAt1000Hz", Instance::Counter, 1, 1000, 2, 16, true},
    SourceCase{"CounterSixChannelsPlain", Instance::Counter, 1, 48000, 6, 16, true},
    SourceCase{"CounterEightChannels32BitPlain", Instance::Counter, 1, 44100, 8, 32, true},
    SourceCase{"CounterSixChannels24BitExtensible", Instance::Counter, 2, 48000, 6, 24, true},
    SourceCase{"WavAt44100MonoFromAStereo48000File", Instance::Wav, 1, 44100, 1, 16, false},
    SourceCase{"WavInTheFilesOwnFormat", Instance::Wav, 1, 48000, 2, 16, true},
    SourceCase{"WavInTheFilesLayoutAs24Bit", Instance::Wav, 2, 48000, 2, 24, false},
    SourceCase{"DefaultDeviceAt1000Hz", Instance::DefaultDevice, 1, 1000, 2, 16, true},
    SourceCase{"DefaultDeviceSixChannelsPlain", Instance::DefaultDevice, 1, 48000, 6, 16, true},
    SourceCase{"EndpointAt1000HzMono", Instance::Endpoint, 1, 1000, 1, 16, true},
    SourceCase{"EndpointAt96000Hz32BitExtensible", Instance::Endpoint, 2, 96000, 2, 32, true}),
    CaseName());

// The ranges are those expected of capabilities 1 and 2. Capability 0 is compared with the pin's
// own format instead.
struct RangeCase {
    const char* name;
    Instance source;
    ULONG lowestRate;
    ULONG highestRate;
    WORD fewestChannels;
    WORD mostChannels;
    WORD fewestBits;
    WORD mostBits;
};

class SourceCapabilities : public SourceHost, public testing::WithParamInterface<RangeCase> {};

// The source's own format first, as the pin's format until a host sets another; the
// plain and the extensible block over the same ranges, those of the source.
TEST_P(SourceCapabilities, ListItsOwnFormatFirstAndWhatItDelivers) {
    const RangeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenSource(c.source));
    if (!config) GTEST_SKIP() << "no capture endpoint: the private audio server is not running";
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        AM_MEDIA_TYPE* type = nullptr;
        AUDIO_STREAM_CONFIG_CAPS caps = {};
        ASSERT_EQ(config->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const WAVEFORMATEX& wave = WaveOf(*type);
        // Index 0 is the pin's format as it stands, so its range of rates has to shrink to that
        // one rate.
        if (index == 0) {
            ASSERT_EQ(type->cbFormat, before->cbFormat);
            EXPECT_EQ(std::memcmp(type->pbFormat, before->pbFormat, type->cbFormat), 0);
            EXPECT_EQ(caps.MinimumSampleFrequency, wave.nSamplesPerSec);
            EXPECT_EQ(caps.MaximumSampleFrequency, wave.nSamplesPerSec);
        } else {
            EXPECT_EQ(wave.wFormatTag, index == 1 ? WAVE_FORMAT_PCM : WAVE_FORMAT_EXTENSIBLE);
            EXPECT_EQ(caps.MinimumSampleFrequency, c.lowestRate);
            EXPECT_EQ(caps.MaximumSampleFrequency, c.highestRate);
            EXPECT_EQ(caps.MinimumChannels, c.fewestChannels);
            EXPECT_EQ(caps.MaximumChannels, c.mostChannels);
            EXPECT_EQ(caps.MinimumBitsPerSample, c.fewestBits);
            EXPECT_EQ(caps.MaximumBitsPerSample, c.mostBits);
        }
        // Checked at all three indexes: for the replay even the plain and the extensible entry
        // must start out with the file's values.
        if (c.source == Instance::Wav) {
            EXPECT_EQ(wave.nSamplesPerSec, kReplayedFormat.nSamplesPerSec);
            EXPECT_EQ(wave.nChannels, kReplayedFormat.nChannels);
            EXPECT_EQ(wave.wBitsPerSample, kReplayedFormat.wBitsPerSample);
        }
        FreeType(type);
        CoTaskMemFree(type);
    }
}

// The lowest rate of the sine, 1995, is the first whole number above 2 times 997. The replay's
// lowest and highest values are equal because its file fixes them.
INSTANTIATE_TEST_SUITE_P(Sources, SourceCapabilities, testing::Values(
    RangeCase{"TheSineAboveTwiceItsFrequency", Instance::Sine, 1995, 384000, 1, 8, 8, 32},
    RangeCase{"TheCounterAtAnyRate", Instance::Counter, 1000, 384000, 1, 8, 8, 32},
    RangeCase{"TheWavReplayItsFilesFormatAlone", Instance::Wav, 48000, 48000, 2, 2, 16, 16},
    RangeCase{"TheDefaultDeviceWhatItsEndpointOpens", Instance::DefaultDevice, 1000, 384000, 1, 8, 8, 32}),
    CaseName());

// A file in a format other than the pin's: the pin takes the file's, and connects in it.
TEST_F(SourceHost, TheWavReplayConnectsInItsFilesFormat) {
    const WAVEFORMATEX mono = PlainPcm(1, 22050, 16);
    // One second of zero bytes, 44100 of them at 22050 Hz mono 16-bit. Silence is enough, as only
    // the format and the arrival of samples are checked.
    const std::vector<BYTE> data(mono.nAvgBytesPerSec);
    ASSERT_TRUE(WriteWavFile(wav, mono, data));
    // Set here and not through OpenSource, which would write its own 48000 Hz stereo file to the
    // same path.
    ScopedEnvironment named(L"VNINTRFC_WAV_FILE", wav.c_str());
    ASSERT_NO_FATAL_FAILURE(Open(kWavReplay));
    ASSERT_NO_FATAL_FAILURE(Render());
    EXPECT_EQ(WaveOf(connected).nSamplesPerSec, 22050u);
    EXPECT_EQ(WaveOf(connected).nChannels, 1);
    const std::vector<GrabbedSample> samples = RunFor(0.5);
    EXPECT_FALSE(samples.empty());
}

// The suggestion also sets the device's period, so every sample is full: with the
// library's own 10 ms period a 25 ms buffer would get 10 ms samples.
class SuggestedBuffer : public CaptureDevices, public testing::WithParamInterface<LONG> {};

TEST_P(SuggestedBuffer, GivesSamplesOfItsLength) {
    const LONG milliseconds = GetParam();
    // One millisecond at 48000 Hz stereo 16-bit is 48 frames of 4 bytes, or 192 bytes: 4 ms give
    // 768 bytes and 25 ms give 4800.
    const LONG bytes = milliseconds * 192;
    ASSERT_NO_FATAL_FAILURE(Open(kTestSignal));
    ASSERT_NO_FATAL_FAILURE(RenderWithBuffers(bytes));
    const std::vector<GrabbedSample> samples = RunFor(1.0);
    // Asks for 0.9 s worth of samples out of a run of one second, which leaves room at the end:
    // 225 samples of 4 ms, or 36 of 25 ms.
    ASSERT_GE(samples.size(), static_cast<size_t>(900 / milliseconds));
    for (const GrabbedSample& sample : samples) {
        EXPECT_EQ(sample.Bytes.size(), static_cast<size_t>(bytes));
        // A millisecond is 10000 units of 100 ns. The length must match exactly, with no tolerance
        // for rounding.
        EXPECT_EQ(sample.End - sample.Start, milliseconds * 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SuggestedBuffer, testing::Values(4, 10, 25),
                         [](const testing::TestParamInfo<LONG>& info) { return std::to_string(info.param) + "ms"; });

// What a host's sink sees of each sample; with a delay it is a sink that takes that
// long over every sample, as a slow encoder or a busy writer does.
class SampleLog final : public ISampleGrabberCB {
public:
    struct Entry {
        long Bytes = 0;
        REFERENCE_TIME Start = 0;
        REFERENCE_TIME End = 0;
        bool Discontinuity = false;
        double Arrived = 0;  // seconds of the performance counter
    };

    explicit SampleLog(DWORD delayMs = 0) : delayMs_(delayMs) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != __uuidof(ISampleGrabberCB)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    // The counts are fixed because the log lives on the test's stack and is not deleted through
    // Release. It has to outlive the graph, so the tests reset the graph while the log is still in
    // scope.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        Entry entry;
        LARGE_INTEGER counter{};
        LARGE_INTEGER frequency{};
        // The clock is read first, before the delay below, so the arrival time does not include
        // the sink's own slowness for this sample.
        QueryPerformanceCounter(&counter);
        QueryPerformanceFrequency(&frequency);
        entry.Arrived = static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
        entry.Bytes = sample->GetActualDataLength();
        sample->GetTime(&entry.Start, &entry.End);
        // The method answers S_FALSE for no, which is a success code too, so the result is
        // compared with S_OK itself.
        entry.Discontinuity = sample->IsDiscontinuity() == S_OK;
        {
            // Samples arrive on the graph's streaming thread while the test polls from its own, so
            // the list is locked on both sides. The lock ends before the sleep, or a slow sink
            // would also hold up the polling test.
            std::lock_guard<std::mutex> hold(lock_);
            entries_.push_back(entry);
        }
        if (delayMs_ != 0) Sleep(delayMs_);
        return S_OK;
    }
    // Not used, since LogSamples asks for SampleCB.
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

    // Returns a copy, so the caller can go through the list without the lock while further samples
    // arrive.
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_;
    }
    bool WaitForSamples(size_t count) {
        const DWORD start = GetTickCount();
        while (Entries().size() < count) {
            if (GetTickCount() - start > kDeviceGuardMs) return false;
            Sleep(20);
        }
        return true;
    }

private:
    DWORD delayMs_;
    std::mutex lock_;
    std::vector<Entry> entries_;
};

// The graph's samples go to the log until the graph goes.
void LogSamples(CaptureGraph& graph, SampleLog* log) {
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(graph.Grabber.query(__uuidof(ISampleGrabber), &grabber), S_OK);
    // The 0 selects SampleCB, which gets the media sample with its stamps and flags; BufferCB
    // would get only the bytes and a time.
    ASSERT_EQ(grabber->SetCallback(log, 0), S_OK);
}

enum class Source { TestSignal, WavReplay, DefaultDevice, Endpoint };

struct WholeBufferCase {
    const char* name;
    Source source;
    LONG milliseconds;
};

class WholeBuffer : public CaptureDevices, public testing::WithParamInterface<WholeBufferCase> {};

// Whatever the source's own period (a system device's is 10 ms), each sample holds
// the agreed buffer, whole, stamped for its length and right after the one before; the
// stop may cut the last one short, and no sample is empty.
TEST_P(WholeBuffer, EverySampleHoldsTheAgreedBuffer) {
    const WholeBufferCase& test = GetParam();
    // 20 ms are 3840 bytes and 500 ms are 96000, at 192 bytes per millisecond.
    const LONG bytes = test.milliseconds * 192;
    const std::wstring wav = TemporaryPath(L"whole-buffers.wav");
    // Written for each case, although only the replay uses it. Six seconds are more than the
    // longest wait, which is four buffers of 500 ms.
    ASSERT_TRUE(WriteWavFile(wav, PlainPcm(2, 48000, 16), StereoTone(440, 0.25, 6.0)));
    ScopedEnvironment file(L"VNINTRFC_WAV_FILE", wav.c_str());
    std::wstring name;
    switch (test.source) {
    case Source::TestSignal: name = kTestSignal; break;
    case Source::WavReplay: name = kWavReplay; break;
    case Source::DefaultDevice:
        SKIP_WITHOUT_AUDIO_SERVER();
        name = kDefaultDevice;
        break;
    case Source::Endpoint:
        SKIP_WITHOUT_AUDIO_SERVER();
        name = L"Varnock Halcyra (" + ActiveEndpointNames().front() + L")";
        break;
    }
    ASSERT_NO_FATAL_FAILURE(Open(name));
    ASSERT_NO_FATAL_FAILURE(RenderWithBuffers(bytes));
    SampleLog log;
    ASSERT_NO_FATAL_FAILURE(LogSamples(*graph, &log));
    ASSERT_EQ(graph->Run(), S_OK);
    // For 20 ms this waits for 50 samples, one second. For 500 ms the division gives only 2, so
    // the minimum of 4 applies and the run takes about two seconds.
    EXPECT_TRUE(log.WaitForSamples(std::max<size_t>(4, 1000 / test.milliseconds)));
    EXPECT_EQ(graph->Stop(), S_OK);
    graph.reset();
    DeleteFileW(wav.c_str());

    // Read after the graph is gone, when no callback can add to the list any more.
    const std::vector<SampleLog::Entry> samples = log.Entries();
    std::printf("%s: %zu samples of %ld bytes\n", test.name, samples.size(), samples.empty() ? 0 : samples.front().Bytes);
    for (size_t index = 0; index < samples.size(); ++index) {
        SCOPED_TRACE(index);
        const SampleLog::Entry& sample = samples[index];
        EXPECT_GT(sample.Bytes, 0);
        EXPECT_FALSE(sample.Discontinuity);
        if (index > 0) {
            // Exact equality: each sample starts where the one before ended, including the last,
            // shorter one.
            EXPECT_EQ(sample.Start, samples[index - 1].End);
        }
        if (index + 1 == samples.size()) {
            EXPECT_LE(sample.Bytes, bytes);
            // The last sample may be cut by the stop, so it skips the checks for exact size and
            // length below.
            continue;
        }
        EXPECT_EQ(sample.Bytes, bytes);
        EXPECT_EQ(sample.End - sample.Start, test.milliseconds * 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, WholeBuffer, testing::Values(
    WholeBufferCase{"TestSignal20ms", Source::TestSignal, 20},
    WholeBufferCase{"TestSignal500ms", Source::TestSignal, 500},
    WholeBufferCase{"WavReplay20ms", Source::WavReplay, 20},
    WholeBufferCase{"WavReplay500ms", Source::WavReplay, 500},
    WholeBufferCase{"DefaultDevice20ms", Source::DefaultDevice, 20},
    WholeBufferCase{"DefaultDevice500ms", Source::DefaultDevice, 500},
    WholeBufferCase{"Endpoint20ms", Source::Endpoint, 20},
    WholeBufferCase{"Endpoint500ms", Source::Endpoint, 500}),
    CaseName());

// A sink that takes 150 ms over each 50 ms sample: the device's buffer overruns, and
// each sample after frames were dropped is marked and stamped at its own first frame,
// so that the stamps keep time with the clock; the library counts the frames.
TEST_F(CaptureDevices, ASlowSinkSeesEveryDropAsAGapInTheStampsAndADiscontinuity) {
    ASSERT_NO_FATAL_FAILURE(Open(kTestSignal));
    ASSERT_NO_FATAL_FAILURE(Render());
    DeviceLibraryClient library;
    library.Load(ProgramFolder());
    DeviceOverruns before;
    // The library's count may hold frames lost in earlier graphs of this process, so only the
    // difference between the two readings is used.
    ASSERT_EQ(library.ReadOverruns(&before), S_OK);
    SampleLog log(150);
    ASSERT_NO_FATAL_FAILURE(LogSamples(*graph, &log));
    ASSERT_EQ(graph->Run(), S_OK);
    // At 150 ms for each sample, 20 samples take about three seconds, in which the device makes
    // some 60 samples of 50 ms, far more than its buffer of 500 ms holds.
    EXPECT_TRUE(log.WaitForSamples(20));
    EXPECT_EQ(graph->Stop(), S_OK);
    graph.reset();
    DeviceOverruns after;
    ASSERT_EQ(library.ReadOverruns(&after), S_OK);

    const std::vector<SampleLog::Entry> samples = log.Entries();
    ASSERT_GE(samples.size(), 20u);
    REFERENCE_TIME gaps = 0;
    size_t marked = 0;
    for (size_t index = 1; index < samples.size(); ++index) {
        SCOPED_TRACE(index);
        const SampleLog::Entry& sample = samples[index];
        EXPECT_GT(sample.Bytes, 0);
        // A gap is the time between the end of one sample and the start of the next. It has to be
        // above 0 exactly where the sample is marked and 0 everywhere else, so neither an unmarked
        // loss nor a mark without a loss passes.
        const REFERENCE_TIME gap = sample.Start - samples[index - 1].End;
        if (sample.Discontinuity) {
            ++marked;
            EXPECT_GT(gap, 0);
            gaps += gap;
        } else {
            EXPECT_EQ(gap, 0);
        }
    }
    const SampleLog::Entry& first = samples.front();
    const SampleLog::Entry& last = samples.back();
    // Measured from start to start, to match the arrival times, which are also taken once per
    // sample; the length of the last sample stays out of it.
    const double stamped = static_cast<double>(last.Start - first.Start) / 1e7;
    const double clock = last.Arrived - first.Arrived;
    const double dropped = static_cast<double>(gaps) / 1e7;
    std::printf("slow sink: %zu samples over %.3f s of clock, stamped over %.3f s, %zu marked, %.3f s in gaps, %llu "
                "frames overrun\n",
                samples.size(), clock, stamped, marked, dropped,
                static_cast<unsigned long long>(after.FramesLost - before.FramesLost));
    EXPECT_GT(marked, 0u);
    // A sample leaves the device's buffer (500 ms) at most that much after it was made.
    EXPECT_NEAR(stamped, clock, 0.6);
    // The library may have counted more than the stamps show, as frames can be lost after the last
    // sample delivered, hence not an equality. The allowance of a microsecond covers rounding and
    // is less than one frame, about 20.8 microseconds at 48000 Hz.
    EXPECT_GE(static_cast<double>(after.FramesLost - before.FramesLost) / 48000, dropped - 1e-6);
}

// The number is used for VT_I4 only. The array case writes four bytes whose content does not
// matter, since its type alone is wrong.
struct BadSourceCase {
    const char* name;
    VARTYPE type;  // VT_EMPTY: no source written
    LONG number;
    HRESULT expected;
};

class BadInstance : public CaptureDevices, public testing::WithParamInterface<BadSourceCase> {};

TEST_P(BadInstance, FailsItsBindingAndLeavesNothingBehind) {
    const BadSourceCase& c = GetParam();
    const wchar_t name[] = L"Varnock Halcyra (bad source)";
    VARIANT source;
    VariantInit(&source);
    SAFEARRAY* bytes = nullptr;
    if (c.type == VT_I4) {
        source.vt = VT_I4;
        source.lVal = c.number;
    } else if (c.type == (VT_ARRAY | VT_UI1)) {
        bytes = SafeArrayCreateVector(VT_UI1, 0, 4);
        source.vt = VT_ARRAY | VT_UI1;
        source.parray = bytes;
    }
    // Registered by the test itself, next to the module's own instances, because the module's
    // registration does not make such entries.
    ASSERT_EQ(RegisterInstance(kCaptureDeviceClass, name, c.type == VT_EMPTY ? nullptr : &source), S_OK);
    // Also frees the array, which belongs to the VARIANT since it was stored there.
    VariantClear(&source);
    const std::optional<CategoryInstance> instance = InstanceNamed(name);
    ASSERT_TRUE(instance);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(instance->Moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.put_void()), c.expected);
    EXPECT_FALSE(filter);
    CoFreeUnusedLibrariesEx(0, 0);
    // The module stays loaded as long as one of its objects is alive, so finding it unloaded shows
    // that the failed binding kept no reference.
    EXPECT_EQ(GetModuleHandleW(kModuleFile), nullptr);
    // Removed by hand so that the entry does not turn up in the instance lists of later tests.
    UnregisterInstance(name);
}

INSTANTIATE_TEST_SUITE_P(Sources, BadInstance, testing::Values(
    BadSourceCase{"NoSource", VT_EMPTY, 0, E_INVALIDARG},
    BadSourceCase{"UnknownOpenValue", VT_I4, 7, E_INVALIDARG},
    BadSourceCase{"WrongType", VT_ARRAY | VT_UI1, 0, DISP_E_TYPEMISMATCH}),
    CaseName());

TEST_F(CaptureDevices, TheToolListsTheRegisteredInstances) {
    const ProgramRun run = RunProgram(Quoted(ProgramFolder() + L"halcyra-capture.exe") + L" --list", true);
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    // Names are narrowed by taking each unit as one byte, which matches the tool's output for
    // ASCII names.
    for (const std::wstring& name : Names(CaptureDeviceInstances())) {
        EXPECT_NE(run.Output.find(std::string(name.begin(), name.end())), std::string::npos) << run.Output;
    }
}

// A sound-server sink made for one test, with the monitor endpoint that it brings.
class ExtraSink {
public:
    // Loads the sink through pactl, which prints the new module's index; the index goes to a file
    // that both the Linux and the Windows side can reach. Each way of failing leaves module_
    // empty, so the caller checks Loaded().
    ExtraSink(const std::string& name, const std::string& description) {
        const std::wstring indexFile = TemporaryPath((L"sink-" + std::wstring(name.begin(), name.end())).c_str());
        const auto unixFile = UnixPath(indexFile);
        if (!unixFile) return;
        LinuxCommand load("pactl load-module module-null-sink sink_name=" + name + " sink_properties=device.description=" +
                          description + " > '" + *unixFile + "'");
        if (load.Wait() != std::optional<int>(0)) return;
        const std::string text = ReadShared(indexFile);
        DeleteFileW(indexFile.c_str());
        // Keeps the first line without its line end, since the index is later placed in another
        // command.
        module_ = text.substr(0, text.find_first_of("\r\n"));
    }
    ~ExtraSink() { Unload(); }
    bool Loaded() const { return !module_.empty(); }
    // Clearing the index makes a second call do nothing, so a test may unload the sink early and
    // leave the rest to the destructor. Waiting for the command means the sink's removal has been
    // carried out on return.
    void Unload() {
        if (!Loaded()) return;
        LinuxCommand("pactl unload-module " + module_).Wait();
        module_.clear();
    }

private:
    std::string module_;
};

// Two endpoints of one name, then one of them gone by the time of Pause.
TEST_F(CaptureDevices, EndpointsOfOneNameGetDistinctEntriesAndOneGoneByPauseEndsItsStream) {
    SKIP_WITHOUT_AUDIO_SERVER();
    if (!UnixPath(ProgramFolder())) GTEST_SKIP() << "not running under Wine: no Linux side for the sound server";
    // Both sinks get the same description, so their monitor endpoints have the same friendly name
    // and registration has to tell them apart, here with " #2" for the second.
    ExtraSink first("halcyra_twin_a", "Halcyra_Twin");
    ExtraSink second("halcyra_twin_b", "Halcyra_Twin");
    ASSERT_TRUE(first.Loaded() && second.Loaded()) << "pactl could not add the sinks";
    // Registration lists the endpoints present at that moment, so it is repeated after the sinks
    // are added. The entries then stay when the sinks are unloaded, which gives the child an
    // instance whose endpoint is gone.
    ASSERT_EQ(Regsvr32(L""), 0u);
    const std::set<std::wstring> names = Names(CaptureDeviceInstances());
    ASSERT_EQ(names.count(L"Varnock Halcyra (Monitor of Halcyra_Twin)"), 1u);
    ASSERT_EQ(names.count(L"Varnock Halcyra (Monitor of Halcyra_Twin #2)"), 1u);

    first.Unload();
    second.Unload();
    // A process of the runtime sees the endpoints that were there when it began; a new
    // one, as a program started now, sees the sink gone.
    wchar_t program[MAX_PATH];
    // The call fills the buffer and returns the length, both before the string is built from them.
    const std::wstring self(program, GetModuleFileNameW(nullptr, program, MAX_PATH));
    ScopedEnvironment child(kGoneEndpointChild, L"Varnock Halcyra (Monitor of Halcyra_Twin)");
    const ProgramRun run = RunProgram(Quoted(self) + L" --gtest_also_run_disabled_tests --gtest_filter=*GoneEndpointChild*",
                                      true);
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    // A filter that matches no test also ends with exit code 0, so the output must show that one
    // test really ran and passed.
    EXPECT_NE(run.Output.find("[  PASSED  ] 1 test"), std::string::npos) << run.Output;
    // Registered again, the gone endpoints' entries go too.
    ASSERT_EQ(Regsvr32(L""), 0u);
    EXPECT_EQ(Names(CaptureDeviceInstances()).count(L"Varnock Halcyra (Monitor of Halcyra_Twin)"), 0u);
}

// Run by the test above in a process of its own, with the instance of the endpoint gone.
class GoneEndpointChild : public CaptureHostTest {};

// The DISABLED_ prefix keeps this test out of ordinary runs; the parent starts it with the switch
// that runs disabled tests too.
TEST_F(GoneEndpointChild, DISABLED_RunEndsTheStreamWithTheCauseAndAgain) {
    wchar_t name[256];
    ASSERT_GT(GetEnvironmentVariableW(kGoneEndpointChild, name, 256), 0u) << "runs only as the child";
    ASSERT_NO_FATAL_FAILURE(Open(name));
    ASSERT_NO_FATAL_FAILURE(Render());
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph->Graph.query(IID_IMediaEventEx, &events), S_OK);
    // The second round shows that a stopped graph can be run again and reports the cause again,
    // not just the first time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Run may return S_FALSE while the change of state is still under way, so any success code
        // will do. The missing device is reported by an event and not by this result.
        EXPECT_TRUE(SUCCEEDED(graph->Run()));
        const std::optional<GraphEvent> aborted = NextGraphEvent(
            events.get(), [](const GraphEvent& event) { return event.Code == EC_ERRORABORT; }, kDeviceGuardMs);
        ASSERT_TRUE(aborted) << "the host did not hear why the device did not start";
        // The first parameter of EC_ERRORABORT is the HRESULT of the failure, here the device
        // library's own code passed through the filter.
        EXPECT_EQ(static_cast<HRESULT>(aborted->First), kNoSuchDevice);
        EXPECT_EQ(graph->Stop(), S_OK);
        EXPECT_EQ(graph->Collector.ByteCount(), 0u);
    }
}

// Registration and unregistration on their own: each test leaves the module unregistered.
class CaptureDeviceRegistration : public testing::Test {
protected:
    // Unregistering first removes what an earlier run may have left. The exit code must be 0 even
    // when nothing was registered, so this also checks that unregistering twice works.
    void SetUp() override { ASSERT_EQ(Regsvr32(L"/u "), 0u); }
    void TearDown() override { EXPECT_EQ(Regsvr32(L"/u "), 0u); }
};

TEST_F(CaptureDeviceRegistration, UnregisteringRemovesEveryInstanceOfTheClassAndNoOther) {
    const CLSID otherClass = {0x3a9b4c5d, 0x1e2f, 0x4a6b, {0x8c, 0x7d, 0x9e, 0x0f, 0x1a, 0x2b, 0x3c, 0x4d}};
    const wchar_t otherName[] = L"Another capture device";
    ASSERT_EQ(RegisterInstance(otherClass, otherName, nullptr), S_OK);
    // Counts the entries of other classes, among them the one just added and whatever the system
    // has of its own. Unregistering must bring the category back to exactly this number.
    const size_t othersBefore = AudioCaptureInstances().size() - CaptureDeviceInstances().size();
    ASSERT_EQ(Regsvr32(L""), 0u);
    EXPECT_TRUE(ClassKeyExists(kCaptureFilterClass));
    EXPECT_TRUE(ClassKeyExists(kCaptureDeviceClass));
    // One left by an earlier registration, for an endpoint that is gone now.
    VARIANT gone;
    // Every member that is used is set here, so VariantInit is not needed. The VARIANT owns the
    // string, and VariantClear frees it.
    gone.vt = VT_BSTR;
    gone.bstrVal = SysAllocString(L"{0.0.1.00000000}.{gone}");
    ASSERT_EQ(RegisterInstance(kCaptureDeviceClass, L"Varnock Halcyra (gone)", &gone), S_OK);
    VariantClear(&gone);

    ASSERT_EQ(Regsvr32(L"/u "), 0u);
    // The entry for the gone endpoint was not made by the registration above, so an empty list
    // shows that instances are removed by their class and not by a list of current endpoints.
    EXPECT_TRUE(CaptureDeviceInstances().empty());
    EXPECT_EQ(AudioCaptureInstances().size(), othersBefore);
    EXPECT_EQ(Names(AudioCaptureInstances()).count(otherName), 1u);
    EXPECT_FALSE(ClassKeyExists(kCaptureFilterClass));
    EXPECT_FALSE(ClassKeyExists(kCaptureDeviceClass));
    UnregisterInstance(otherName);
}

TEST_F(CaptureDeviceRegistration, WithoutASoundServerOnlyTheFixedInstancesAreRegistered) {
    WCHAR system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const auto regsvr32 = UnixPath(std::wstring(system) + L"\\regsvr32.exe");
    const auto module = UnixPath(ProgramFolder() + kModuleFile);
    // A path at which no server listens. The three paths are empty when there is no Linux side to
    // convert them for, and then the test is skipped.
    const auto nowhere = UnixPath(TemporaryPath(L"no-server"));
    if (!regsvr32 || !module || !nowhere) GTEST_SKIP() << "not running under Wine: the sound server is the runtime's";
    // The runtime reads the server's address from the Linux environment, so regsvr32 is
    // started from the Linux side with its own.
    LinuxCommand noServer("PULSE_SERVER=unix:'" + *nowhere + "' wine '" + *regsvr32 + "' /s '" + *module + "'");
    ASSERT_TRUE(noServer.Started());
    EXPECT_EQ(noServer.Wait(), std::optional<int>(0));
    // With no endpoints to be had, registration still succeeds and leaves exactly the four fixed
    // names.
    EXPECT_EQ(Names(CaptureDeviceInstances()), FixedNames());
    EXPECT_TRUE(ClassKeyExists(kCaptureFilterClass));
}

TEST_F(CaptureDeviceRegistration, WithoutTheDeviceLibraryOnlyTheFixedInstancesAreRegistered) {
    WCHAR temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring folder = std::wstring(temporary) + L"halcyra-alone\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring alone = folder + kModuleFile;
    // The module is copied alone, without the device library next to it, so it cannot ask for the
    // endpoints. FALSE lets the copy replace one left by an earlier run.
    ASSERT_TRUE(CopyFileW((ProgramFolder() + kModuleFile).c_str(), alone.c_str(), FALSE));
    ASSERT_EQ(Regsvr32(L"", alone), 0u);
    EXPECT_EQ(Names(CaptureDeviceInstances()), FixedNames());
    // Unregistered through the same copy, as this is the module that the registry names now. It
    // runs in regsvr32's process, so this process does not hold the file when it is deleted.
    EXPECT_EQ(Regsvr32(L"/u ", alone), 0u);
    EXPECT_TRUE(CaptureDeviceInstances().empty());
    DeleteFileW(alone.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(CaptureDeviceRegistration, WithOnlyTheOldFilterMapperTheFirstClassIsRegisteredAlone) {
    ComPtr<IUnknown> notAMapper;
    // Any object that lacks IFilterMapper2 will do. Put in place of the mapper's class below, it
    // makes a request for the newer interface fail while the older one remains available.
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, notAMapper.put_void()),
              S_OK);
    // Loaded and called in this process, and not through regsvr32, so that the registration runs
    // within the scope of the class override.
    const HMODULE module = LoadLibraryW((ProgramFolder() + kModuleFile).c_str());
    ASSERT_NE(module, nullptr);
    const auto registerServer =
        ProcAddress<HRESULT(WINAPI*)()>(module, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    {
        // The override lasts only for this block, so the mapper is back before the checks below
        // and before TearDown unregisters the module.
        ClassOverride noMapper2(CLSID_FilterMapper2, notAMapper.get());
        ASSERT_EQ(noMapper2.Registered(), S_OK);
        EXPECT_EQ(registerServer(), S_OK);
    }
    FreeLibrary(module);
    EXPECT_TRUE(ClassKeyExists(kCaptureFilterClass));
    // Instances in a category need the newer mapper, so none are made, yet the registration as a
    // whole returns S_OK and the first class is there.
    EXPECT_TRUE(CaptureDeviceInstances().empty());
}

}  // namespace
