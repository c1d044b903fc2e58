// The system-device source against a real capture endpoint of the runtime: the tests'
// private sound server (scripts/audio-server), fed a known tone from the Linux side.
// Without a server they skip; scripts/test starts one, so in CI they run.
#include "CaseName.h"
#include "ComApartment.h"
#include "ComPtr.h"
#include "Event.h"
#include "Handles.h"
#include "LinuxCommand.h"
#include "LoadedLibrary.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "Timing.h"
#include "WasapiEndpoint.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kToneHz = 600;
const wchar_t kChildVariable[] = L"VNINTRFC_TEST_NO_SERVER_CHILD";

// Two seconds of the tone at -6 dBFS on both channels, at 48000 Hz.
std::vector<BYTE> ToneData() {
    // At 600 Hz a cycle takes 80 frames, so the peak of 16384 is reached exactly, first at frame
    // 20. Each sample is stored low byte first, as PCM in a WAV file needs it, and the 96000
    // frames make 384000 bytes.
    std::vector<BYTE> data;
    for (int frame = 0; frame < 2 * 48000; ++frame) {
        const auto value = static_cast<INT16>(std::lround(16384 * std::sin(2 * 3.14159265358979 * kToneHz * frame / 48000)));
        for (int channel = 0; channel < 2; ++channel) {
            data.push_back(static_cast<BYTE>(value));
            data.push_back(static_cast<BYTE>(value >> 8));
        }
    }
    return data;
}

// A failed listing counts the same as an empty one, so a machine without any sound system skips
// these tests instead of failing them.
bool HasCaptureEndpoint() {
    std::vector<EndpointInfo> endpoints;
    return SUCCEEDED(ListCaptureEndpoints(&endpoints)) && !endpoints.empty();
}

// GTEST_SKIP returns from the function it stands in, so the macro ends a test when written in the
// test's own body; in a helper it would leave just the helper.
#define SKIP_WITHOUT_AUDIO_SERVER()                                                                              \
    if (!HasCaptureEndpoint())                                                                                  \
    GTEST_SKIP() << "no capture endpoint: the private audio server is not running (scripts/audio-server start, " \
                    "and source scripts/lib.sh for its PULSE_* variables)"

struct ToneCase {
    const char* name;
    const wchar_t* rate;
    const wchar_t* channels;
    DWORD expectedRate;
    WORD expectedChannels;
    const wchar_t* periodMs = L"";
};

class RealEndpointTone : public testing::TestWithParam<ToneCase> {
protected:
    // Runs after skipped and failed tests as well, so the file may not exist; the result of the
    // deletion is therefore not looked at.
    void TearDown() override { DeleteFileW(wav.c_str()); }
    std::wstring wav = TemporaryPath(L"tone.wav");
};

TEST_P(RealEndpointTone, TheBytesReadCarryTheToneFedFromLinux) {
    SKIP_WITHOUT_AUDIO_SERVER();
    const auto unixWav = UnixPath(wav);
    if (!unixWav) GTEST_SKIP() << "not running under Wine: no Linux side to feed a tone from";
    ASSERT_TRUE(WriteWavFile(wav, PlainPcm(2, 48000, 16), ToneData()));

    ScopedVariable rate(VN_ENV_SAMPLE_RATE, GetParam().rate);
    ScopedVariable channels(VN_ENV_CHANNELS, GetParam().channels);
    ScopedVariable period(VN_ENV_PERIOD_MS, GetParam().periodMs);
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_DEFAULT_DEVICE), S_OK);
    WAVEFORMATEXTENSIBLE format{};
    ASSERT_EQ(device->GetFormat(&format), S_OK);
    ASSERT_EQ(format.Format.nSamplesPerSec, GetParam().expectedRate);
    ASSERT_EQ(format.Format.nChannels, GetParam().expectedChannels);
    const WORD channelCount = format.Format.nChannels;
    const DWORD sampleRate = format.Format.nSamplesPerSec;
    device->Flush();

    LinuxCommand player("paplay --latency-msec=10 '" + *unixWav + "'");
    ASSERT_TRUE(player.Started()) << "paplay could not be started";
    // Samples until the tone has played for 1.5 s after its first loud sample.
    std::vector<INT16> samples;
    std::optional<size_t> onset;
    const DWORD start = GetTickCount();
    while (!onset || samples.size() < *onset + static_cast<size_t>(1.5 * sampleRate) * channelCount) {
        ASSERT_LT(GetTickCount() - start, kHangGuardMs) << "the tone never arrived";
        if (device->WaitForData(1, 1000) != S_OK) continue;
        std::vector<INT16> chunk(4800 * channelCount);
        UINT32 read = 0;
        device->Lock();
        device->Read(reinterpret_cast<BYTE*>(chunk.data()), static_cast<UINT32>(chunk.size() * 2), 0, &read);
        device->Unlock();
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + read / 2);
        if (!onset) {
            const auto loud = std::find_if(samples.begin(), samples.end(), [](INT16 s) { return std::abs(s) > 8192; });
            if (loud != samples.end()) onset = (loud - samples.begin()) / channelCount * channelCount;
        }
    }

    // Analyse 1 s starting 0.5 s into the tone, channel by channel: the share of the
    // signal's power at the tone's frequency (1 for a pure tone) and its peak. The player
    // that has just started may still underrun its first fractions of a second; a power
    // share above 0.7 tolerates a glitch of the feed of up to about a tenth of a second
    // (seen now and then from the Linux player); a wrong tone has next to none.
    const size_t first = *onset + static_cast<size_t>(0.5 * sampleRate) * channelCount;
    const size_t frames = static_cast<size_t>(1.0 * sampleRate);
    for (WORD channel = 0; channel < channelCount; ++channel) {
        double power = 0;
        double cosine = 0;
        double sine = 0;
        int peak = 0;
        for (size_t frame = 0; frame < frames; ++frame) {
            const int value = samples[first + frame * channelCount + channel];
            if (channelCount == 2) {
                ASSERT_EQ(value, samples[first + frame * channelCount]) << "channels differ";
            }
            const double phase = 2 * 3.14159265358979 * kToneHz * frame / sampleRate;
            power += static_cast<double>(value) * value;
            cosine += value * std::cos(phase);
            sine += value * std::sin(phase);
            peak = std::max(peak, std::abs(value));
        }
        const double toneShare = 2 * (cosine * cosine + sine * sine) / frames / power;
        EXPECT_GT(toneShare, 0.7) << "channel " << channel;
        EXPECT_NEAR(peak, 16384, 16384 * 0.05) << "channel " << channel;
    }

    VNRECORDINGSTATISTICS statistics{};
    ASSERT_EQ(device->GetStatistics(&statistics), S_OK);
    EXPECT_EQ(statistics.DeviceLosses, 0u);
    EXPECT_EQ(statistics.OverrunFrames, 0u);
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_EQ(device.detach()->Release(), 0u);
    EXPECT_EQ(player.Wait(), 0) << "paplay failed";
}

INSTANTIATE_TEST_SUITE_P(Formats, RealEndpointTone,
                         testing::Values(ToneCase{"Default", L"", L"", 48000, 2},
                                         ToneCase{"Mono16k", L"16000", L"1", 16000, 1},
                                         ToneCase{"ShortPeriod", L"", L"", 48000, 2, L"2"}),
                         CaseName());

// What the audio engine itself offers a shared stream of its own format on the
// default recording device: its shortest period through IAudioClient3 where that
// answers, otherwise nothing below its default.
struct EnginePeriods {
    DWORD rate = 0;
    UINT32 defaultFrames = 0;
    UINT32 shortestFrames = 0;
    HRESULT engineAnswer = E_FAIL;
};

HRESULT AskTheEngine(EnginePeriods* periods) {
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(IMMDeviceEnumerator), enumerator.put_void()));
    ComPtr<IMMDevice> device;
    RETURN_IF_FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.put()));
    ComPtr<IAudioClient> client;
    RETURN_IF_FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr, client.put_void()));
    WAVEFORMATEX* mix = nullptr;
    RETURN_IF_FAILED(client->GetMixFormat(&mix));
    periods->rate = mix->nSamplesPerSec;
    REFERENCE_TIME defaultPeriod = 0;
    REFERENCE_TIME minimumPeriod = 0;
    HRESULT result = client->GetDevicePeriod(&defaultPeriod, &minimumPeriod);
    periods->defaultFrames = static_cast<UINT32>((defaultPeriod * periods->rate + 9999999) / 10000000);
    periods->shortestFrames = periods->defaultFrames;
    ComPtr<IAudioClient3> engine;
    periods->engineAnswer = client->QueryInterface(__uuidof(IAudioClient3), engine.put_void());
    if (SUCCEEDED(periods->engineAnswer)) {
        UINT32 defaultFrames = 0;
        UINT32 fundamentalFrames = 0;
        UINT32 minimumFrames = 0;
        UINT32 maximumFrames = 0;
        periods->engineAnswer =
            engine->GetSharedModeEnginePeriod(mix, &defaultFrames, &fundamentalFrames, &minimumFrames, &maximumFrames);
        if (SUCCEEDED(periods->engineAnswer)) periods->shortestFrames = minimumFrames;
    }
    CoTaskMemFree(mix);
    return result;
}

struct PeriodCase {
    const char* name;
    LONGLONG wantedPeriod;  // 100 ns
    bool shortest;
};

class RealEndpointPeriod : public testing::TestWithParam<PeriodCase> {};

// Packets carry one engine period each, so none is longer than the period the stream
// runs at. This runtime answers E_NOTIMPL for the engine's periods: the default stands.
TEST_P(RealEndpointPeriod, NoPacketIsLongerThanThePeriodTheEngineOffers) {
    SKIP_WITHOUT_AUDIO_SERVER();
    ComApartment apartment;
    EnginePeriods engine;
    ASSERT_EQ(AskTheEngine(&engine), S_OK);
    RecordProperty("engine_period_answer", static_cast<int>(engine.engineAnswer));
    RecordProperty("shortest_frames", static_cast<int>(engine.shortestFrames));
    WasapiOpener opener(-1, GetParam().wantedPeriod);
    UniqueHandle samplesReady(NewEvent(EventReset::Automatic));
    std::unique_ptr<CaptureEndpoint> endpoint;
    ASSERT_EQ(opener.Open(engine.rate, samplesReady.get(), &endpoint), S_OK);
    ASSERT_EQ(endpoint->Start(), S_OK);
    UINT32 packets = 0;
    UINT32 longest = 0;
    while (packets < 20) {
        ASSERT_EQ(WaitForSingleObject(samplesReady.get(), kHangGuardMs), WAIT_OBJECT_0) << "no packets";
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        while (endpoint->NextPacket(&data, &frames, &flags, &position) == S_OK) {
            longest = std::max(longest, frames);
            ASSERT_EQ(endpoint->ReleasePacket(frames), S_OK);
            ++packets;
        }
    }
    EXPECT_LE(longest, GetParam().shortest ? engine.shortestFrames : engine.defaultFrames);
}

INSTANTIATE_TEST_SUITE_P(Wanted, RealEndpointPeriod,
                         testing::Values(PeriodCase{"TheDefault", 100000, false}, PeriodCase{"Shorter", 10000, true}),
                         CaseName());

TEST(RealEndpoint, DevicesOpenByTheirIndexInTheList) {
    SKIP_WITHOUT_AUDIO_SERVER();
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    UINT32 count = 0;
    ASSERT_EQ(device->GetSourceCount(&count), S_OK);
    ASSERT_GT(count, 3u);
    UINT32 devices = 0;
    for (UINT32 index = 3; index < count; ++index) {
        UINT32 value = 0;
        wchar_t listed[VN_MAX_NAME];
        ASSERT_EQ(device->GetSourceInfo(index, &value, listed, VN_MAX_NAME), S_OK);
        if (!VNIsSystemDeviceOpenValue(value)) continue;
        ++devices;
        ASSERT_EQ(device->Open(0, 0, value), S_OK) << value;
        wchar_t opened[VN_MAX_NAME];
        ASSERT_EQ(device->GetSourceName(opened, VN_MAX_NAME), S_OK);
        EXPECT_STREQ(opened, listed);
        EXPECT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
        EXPECT_EQ(device->Close(), S_OK);
    }
    ASSERT_GT(devices, 0u);
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_DEVICE(devices)), VN_E_NO_DEVICE);
    UINT32 state = 99;
    EXPECT_EQ(device->GetState(&state), S_OK);
    EXPECT_EQ(state, VN_STATE_CLOSED);
    EXPECT_EQ(device.detach()->Release(), 0u);
}

TEST(RealEndpoint, ARateThatTheDeviceIsAskedForIsDelivered) {
    SKIP_WITHOUT_AUDIO_SERVER();
    ScopedVariable rate(VN_ENV_SAMPLE_RATE, L"44100");
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_DEFAULT_DEVICE), S_OK);
    // Two seconds of captured frames at 44100 Hz arrive in about two seconds.
    UINT64 frames = 0;
    INT64 time = 0;
    const DWORD start = GetTickCount();
    do {
        ASSERT_LT(GetTickCount() - start, kHangGuardMs);
        device->WaitForData(1, 1000);
        device->Flush();
        ASSERT_EQ(device->GetPosition(&frames, &time), S_OK);
    } while (frames < 2 * 44100);
    EXPECT_GT(GetTickCount() - start, 1000u) << "frames came faster than real time";
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_EQ(device.detach()->Release(), 0u);
}

TEST(RealEndpoint, TheNewestPacketsPositionComesWithTheStream) {
    SKIP_WITHOUT_AUDIO_SERVER();
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_DEFAULT_DEVICE), S_OK);
    ASSERT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
    const VNSTREAMPOSITION position = StreamPosition(device.get());
    EXPECT_GT(position.FramesCaptured, 0u);
    EXPECT_NE(position.DeviceTime, 0);
    EXPECT_NE(position.WriteTime, 0);
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_EQ(device.detach()->Release(), 0u);
}

// What the private server does while a device captures from it: stopped by its PID and
// started again, or its sink suspended and resumed, which leaves the stream open and
// its event set every period with nothing to take.
struct ServerAbsence {
    const char* name;
    const char* command;  // of scripts/audio-server
    int seconds;
};

class RealEndpointAbsence : public testing::TestWithParam<ServerAbsence> {};

// The device is lost and reopened, and the time between is silence, so that the
// stream's frames still span the clock's time. This program holds the server's lock.
TEST_P(RealEndpointAbsence, TheTimeAwayIsSilenceAndOneLoss) {
    SKIP_WITHOUT_AUDIO_SERVER();
    const std::string script = "'" HALCYRA_AUDIO_SERVER_SCRIPT "'";
    if (!UnixPath(L"C:\\")) GTEST_SKIP() << "not running under Wine: no Linux side to stop the server from";
    LinuxCommand status(script + " status");
    if (status.Wait() != 0) {
        GTEST_SKIP() << "the capture endpoint is not the private audio server of " HALCYRA_AUDIO_SERVER_SCRIPT;
    }
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    ComPtr<IRecordingStatistics> statistics;
    ASSERT_EQ(device->QueryInterface(IID_IRecordingStatistics, statistics.put_void()), S_OK);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_DEFAULT_DEVICE), S_OK);
    std::vector<BYTE> chunk(48000);
    // Reads as a capture pin does, for the given time.
    const auto readFor = [&](DWORD milliseconds) {
        for (const DWORD start = GetTickCount(); GetTickCount() - start < milliseconds;) {
            if (device->WaitForData(1, 50) != S_OK) continue;
            UINT32 read = 0;
            device->Lock();
            device->Read(chunk.data(), static_cast<UINT32>(chunk.size()), 0, &read);
            device->Unlock();
        }
    };
    // A server that has just started may still send in blocks: steady first.
    ASSERT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
    readFor(1000);
    UINT64 framesBefore = 0;
    INT64 timeBefore = 0;
    ASSERT_EQ(device->GetPosition(&framesBefore, &timeBefore), S_OK);

    const int awaySeconds = GetParam().seconds;
    LinuxCommand absence(script + " " + GetParam().command + " " + std::to_string(awaySeconds));
    ASSERT_TRUE(absence.Started());
    std::optional<int> ended;
    while (!(ended = absence.Wait(0))) readFor(50);
    ASSERT_EQ(*ended, 0) << "scripts/audio-server " << GetParam().command << " failed";
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    for (const DWORD start = GetTickCount(); GetTickCount() - start < kHangGuardMs;) {
        readFor(100);
        if (statistics->GetLoss(0, &loss) == S_OK && loss.Ongoing == 0) break;
    }
    ASSERT_EQ(loss.Ongoing, 0u) << "the device did not come back";
    // A while of steady capture after the return.
    readFor(1000);
    UINT64 framesAfter = 0;
    INT64 timeAfter = 0;
    ASSERT_EQ(device->GetPosition(&framesAfter, &timeAfter), S_OK);

    const double streamSeconds = static_cast<double>(framesAfter - framesBefore) / 48000;
    const double clockSeconds = static_cast<double>(timeAfter - timeBefore) / 1e7;
    const double lostSeconds = static_cast<double>(loss.Frames) / 48000;
    RecordProperty("stream_ms", static_cast<int>(streamSeconds * 1000));
    RecordProperty("clock_ms", static_cast<int>(clockSeconds * 1000));
    RecordProperty("silence_ms", static_cast<int>(lostSeconds * 1000));
    std::printf("stream %.3f s, clock %.3f s, silence %.3f s\n", streamSeconds, clockSeconds, lostSeconds);
    EXPECT_NEAR(streamSeconds, clockSeconds, 0.15) << "the stream's time does not follow the clock";
    EXPECT_GE(lostSeconds, awaySeconds - 0.1);
    EXPECT_LT(lostSeconds, clockSeconds);
    VNRECORDINGSTATISTICSEX counters{};
    counters.Size = sizeof counters;
    ASSERT_EQ(statistics->GetStatisticsEx(&counters), S_OK);
    EXPECT_EQ(counters.Counters.DeviceLosses, 1u);
    EXPECT_GE(counters.Counters.Reopens, 1u);
    EXPECT_EQ(counters.LossFrames, loss.Frames);
    EXPECT_EQ(counters.Counters.OverrunFrames, 0u);
    EXPECT_GE(loss.FirstFrame, framesBefore);
    EXPECT_EQ(device->Close(), S_OK);
    statistics.reset();
    EXPECT_EQ(device.detach()->Release(), 0u);
}

// The stall is longer than the device's watchdog.
INSTANTIATE_TEST_SUITE_P(Server, RealEndpointAbsence,
                         testing::Values(ServerAbsence{"GoesAwayAndComesBack", "outage", 2},
                                         ServerAbsence{"SinkStallsWhileTheStreamStaysOpen", "stall", 3}),
                         CaseName());

// Runs as a child process of the test below, pointed at a server that does not exist.
TEST(NoAudioServerChild, DISABLED_OpenFailsCleanly) {
    ASSERT_TRUE(GetEnvironmentVariableW(kChildVariable, nullptr, 0) > 0) << "runs only as the child";
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_DEFAULT_DEVICE), VN_E_NO_SOUND_SYSTEM);
    UINT32 state = 99;
    EXPECT_EQ(device->GetState(&state), S_OK);
    EXPECT_EQ(state, VN_STATE_CLOSED);
    ComPtr<IRecordingDiagnostics> diagnostics;
    ASSERT_EQ(device->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()), S_OK);
    VNSETTINGREPORT report{};
    WCHAR value[8];
    EXPECT_EQ(diagnostics->GetLastFailure(&report, value, 8), S_OK);
    EXPECT_EQ(report.Result, VN_E_NO_SOUND_SYSTEM);
    diagnostics.reset();
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_DEVICE(0)), VN_E_NO_SOUND_SYSTEM);
    UINT32 count = 0;
    EXPECT_EQ(device->GetSourceCount(&count), S_OK);
    EXPECT_EQ(count, 4u) << "the built-in sources and the default loopback";
    EXPECT_NE(device->Open(0, 0, VN_SOURCE_LOOPBACK), S_OK);
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    EXPECT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_EQ(device.detach()->Release(), 0u);
}

TEST(NoAudioServer, OpenOfASystemDeviceFailsCleanlyAndPromptly) {
    const std::wstring log = TemporaryPath(L"child.txt");
    const auto nowhere = UnixPath(TemporaryPath(L"no-server"));
    const auto unixLog = UnixPath(log);
    wchar_t program[MAX_PATH];
    const std::wstring programPath(program, GetModuleFileNameW(nullptr, program, MAX_PATH));
    const auto unixProgram = UnixPath(programPath);
    if (!nowhere || !unixLog || !unixProgram) GTEST_SKIP() << "not running under Wine: the sound server is the runtime's";
    // The runtime reads the server's address from the Linux environment, so the child
    // is started from the Linux side with its own.
    const DWORD start = GetTickCount();
    // Without the ALSA driver, which would answer in the server's place, no sound system is left.
    LinuxCommand child("PULSE_SERVER=unix:'" + *nowhere + "' WINEDLLOVERRIDES='mscoree,mshtml=;winealsa.drv=d' " +
                       std::string(kChildVariable, kChildVariable + wcslen(kChildVariable)) +
                       "=1 wine '" + *unixProgram +
                       "' --gtest_also_run_disabled_tests --gtest_filter=NoAudioServerChild.* >'" + *unixLog + "' 2>&1");
    ASSERT_TRUE(child.Started());
    const std::optional<int> status = child.Wait();
    RecordProperty("child_ms", static_cast<int>(GetTickCount() - start));
    std::string text;
    {
        const UniqueFile file(CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        text.resize(65536);
        DWORD got = 0;
        if (file) ReadFile(file.get(), &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
        text.resize(got);
    }
    DeleteFileW(log.c_str());
    ASSERT_TRUE(status.has_value()) << "the child hangs";
    EXPECT_EQ(*status, 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace
