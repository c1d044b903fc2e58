// The loopback sources against the runtime's real render endpoint: the private sound
// server's null sink (scripts/audio-server). Two tones of one second with three seconds
// of nothing playing between them go into the sink, played from the Linux side or by a
// program of the runtime through its own shared render stream, and come back through
// the library's loopback source with their frequency, their level and their time.
// This runtime offers no loopback capture, so the source records the sink's monitor.
#include "ComApartment.h"
#include "ComPtr.h"
#include "Handles.h"
#include "LinuxCommand.h"
#include "LoadedLibrary.h"
#include "PacingClock.h"
#include "ReferenceTime.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "Timing.h"
#include "WasapiEndpoint.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <audioclient.h>
#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kToneHz = 700;
constexpr double kToneAmplitude = 0.5;
constexpr double kToneSeconds = 1;
constexpr DWORD kQuietMs = 3000;
constexpr DWORD kRate = 48000;
constexpr double kPi = 3.14159265358979;
// How far a tone may land from where its player started it: the players' own start-up.
constexpr double kTimeTolerance = 0.15;

double Seconds(INT64 ticks) { return static_cast<double>(ticks) / kTicksPerSecond; }

bool HasRenderEndpoint() {
    std::vector<EndpointInfo> endpoints;
    return SUCCEEDED(ListRenderEndpoints(&endpoints)) && !endpoints.empty();
}

#define SKIP_WITHOUT_AUDIO_SERVER()                                                                             \
    if (!HasRenderEndpoint())                                                                                  \
    GTEST_SKIP() << "no render endpoint: the private audio server is not running (scripts/audio-server start, " \
                    "and source scripts/lib.sh for its PULSE_* variables)"

std::vector<BYTE> ToneFile() {
    std::vector<BYTE> data;
    for (int frame = 0; frame < static_cast<int>(kToneSeconds * kRate); ++frame) {
        const auto value = static_cast<INT16>(std::lround(32768 * kToneAmplitude * std::sin(2 * kPi * kToneHz * frame / kRate)));
        for (int channel = 0; channel < 2; ++channel) {
            data.push_back(static_cast<BYTE>(value));
            data.push_back(static_cast<BYTE>(value >> 8));
        }
    }
    return data;
}

// Plays the tone through the default render endpoint's shared stream, as a program of
// the runtime plays sound, until it has been played out; the time of its Start.
HRESULT PlayToneInTheRuntime(PacingClock& clock, INT64* started) {
    ComApartment apartment;
    ComPtr<IMMDeviceEnumerator> enumerator;
    RETURN_IF_FAILED(CreateDeviceEnumerator(&enumerator));
    ComPtr<IMMDevice> device;
    RETURN_IF_FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.put()));
    ComPtr<IAudioClient> client;
    RETURN_IF_FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_INPROC_SERVER, nullptr, client.put_void()));
    UniqueTaskMemory<WAVEFORMATEX> mix;
    RETURN_IF_FAILED(client->GetMixFormat(mix.put()));
    const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix.get());
    // The runtime's mix format (measured): 32-bit float at 48000 Hz.
    RETURN_HR_IF(E_NOTIMPL, mix.get()->wFormatTag != WAVE_FORMAT_EXTENSIBLE ||
                                extensible->SubFormat != KSDATAFORMAT_SUBTYPE_IEEE_FLOAT ||
                                mix.get()->nSamplesPerSec != kRate);
    RETURN_IF_FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 200 * kTicksPerMillisecond, 0, mix.get(), nullptr));
    UINT32 bufferFrames = 0;
    RETURN_IF_FAILED(client->GetBufferSize(&bufferFrames));
    ComPtr<IAudioRenderClient> render;
    RETURN_IF_FAILED(client->GetService(__uuidof(IAudioRenderClient), render.put_void()));
    const WORD channels = mix.get()->nChannels;
    const auto total = static_cast<UINT32>(kToneSeconds * kRate);
    UINT32 written = 0;
    UINT32 padding = 0;
    const auto fill = [&]() -> HRESULT {
        RETURN_IF_FAILED(client->GetCurrentPadding(&padding));
        const UINT32 frames = std::min(bufferFrames - padding, total - written);
        BYTE* data = nullptr;
        RETURN_IF_FAILED(render->GetBuffer(frames, &data));
        auto* samples = reinterpret_cast<float*>(data);
        for (UINT32 frame = 0; frame < frames; ++frame) {
            const auto value = static_cast<float>(kToneAmplitude * std::sin(2 * kPi * kToneHz * (written + frame) / kRate));
            for (WORD channel = 0; channel < channels; ++channel) samples[frame * channels + channel] = value;
        }
        written += frames;
        return render->ReleaseBuffer(frames, 0);
    };
    RETURN_IF_FAILED(fill());
    *started = clock.Now();
    RETURN_IF_FAILED(client->Start());
    const DWORD begun = GetTickCount();
    while (written < total || padding > 0) {
        RETURN_HR_IF(E_FAIL, GetTickCount() - begun > kHangGuardMs);
        Sleep(10);
        RETURN_IF_FAILED(fill());
    }
    return client->Stop();
}

INT64 ReadNanoseconds(const std::wstring& path) {
    long long value = 0;
    FILE* file = _wfopen(path.c_str(), L"r");
    if (file == nullptr) return 0;
    if (fscanf(file, "%lld", &value) != 1) value = 0;
    fclose(file);
    return value;
}

// Plays the two tones from the Linux side, the quiet time between them as the shell
// sleeps; the seconds from the first player's start to the second's.
std::optional<double> PlayTonesFromLinux(const std::wstring& wav) {
    const std::wstring first = TemporaryPath(L"loopback-first.time");
    const std::wstring second = TemporaryPath(L"loopback-second.time");
    const auto unixWav = UnixPath(wav);
    const auto unixFirst = UnixPath(first);
    const auto unixSecond = UnixPath(second);
    if (!unixWav || !unixFirst || !unixSecond) return std::nullopt;
    const std::string play = "paplay --latency-msec=10 '" + *unixWav + "'";
    LinuxCommand player("date +%s%N > '" + *unixFirst + "'; " + play + "; sleep " + std::to_string(kQuietMs / 1000) +
                        "; date +%s%N > '" + *unixSecond + "'; " + play);
    if (!player.Started() || player.Wait() != 0) return std::nullopt;
    const double apart = static_cast<double>(ReadNanoseconds(second) - ReadNanoseconds(first)) / 1e9;
    DeleteFileW(first.c_str());
    DeleteFileW(second.c_str());
    return apart;
}

// The share of a channel's power at the tone's frequency (1 for a pure tone) and its
// peak, over one channel of interleaved stereo from frame first on.
struct ToneMeasure {
    double Share = 0;
    double Peak = 0;
};

ToneMeasure MeasureTone(const std::vector<INT16>& samples, size_t first, size_t frames, int channel) {
    double power = 0;
    double cosine = 0;
    double sine = 0;
    double peak = 0;
    for (size_t frame = 0; frame < frames; ++frame) {
        const double value = samples[2 * (first + frame) + channel] / 32768.0;
        const double phase = 2 * kPi * kToneHz * frame / kRate;
        power += value * value;
        cosine += value * std::cos(phase);
        sine += value * std::sin(phase);
        peak = std::max(peak, std::abs(value));
    }
    return {power > 0 ? 2 * (cosine * cosine + sine * sine) / frames / power : 0, peak};
}

std::optional<size_t> FirstFrame(const std::vector<INT16>& samples, size_t from, const std::function<bool(int)>& test) {
    for (size_t frame = from; frame < samples.size() / 2; ++frame) {
        if (test(samples[2 * frame])) return frame;
    }
    return std::nullopt;
}

class LoopbackSource : public testing::Test {
protected:
    void SetUp() override {
        device = NewLibraryDevice(library);
        ASSERT_TRUE(device);
    }
    void TearDown() override { DeleteFileW(wav.c_str()); }

    // Reads everything the source holds: the whole take, since the ring is long.
    std::vector<INT16> ReadAll() {
        std::vector<INT16> samples;
        for (;;) {
            std::vector<INT16> chunk(2 * 4800);
            UINT32 read = 0;
            device->Read(reinterpret_cast<BYTE*>(chunk.data()), static_cast<UINT32>(chunk.size() * 2), 0, &read);
            if (read == 0) return samples;
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + read / 2);
        }
    }

    // The two tones and the quiet between them, where their players put them: the
    // seconds from the first's start to the second's.
    void ExpectTwoTonesApart(const std::vector<INT16>& samples, double apart) {
        const auto loud = [](int value) { return std::abs(value) > 8192; };
        const auto quiet = [](int value) { return std::abs(value) < 100; };
        const std::optional<size_t> firstOnset = FirstFrame(samples, 0, loud);
        ASSERT_TRUE(firstOnset) << "the first tone never arrived";
        // The first tone ends where a tenth of a second of quiet begins.
        std::optional<size_t> firstEnd = *firstOnset;
        for (;;) {
            firstEnd = FirstFrame(samples, *firstEnd + 1, quiet);
            ASSERT_TRUE(firstEnd) << "the first tone never ended";
            const std::optional<size_t> next = FirstFrame(samples, *firstEnd, [](int value) { return std::abs(value) >= 100; });
            if (!next || *next - *firstEnd > kRate / 10) break;
            firstEnd = next;
        }
        const std::optional<size_t> secondOnset = FirstFrame(samples, *firstEnd, loud);
        ASSERT_TRUE(secondOnset) << "the second tone never arrived";
        ASSERT_GE(samples.size() / 2, *secondOnset + static_cast<size_t>(0.8 * kRate)) << "the second tone was cut short";

        const double toneLength = static_cast<double>(*firstEnd - *firstOnset) / kRate;
        EXPECT_NEAR(toneLength, kToneSeconds, 0.05) << "the first tone's length";
        const double quietLength = static_cast<double>(*secondOnset - *firstEnd) / kRate;
        EXPECT_GE(quietLength, kQuietMs / 1000.0 - 0.02) << "the quiet time was cut short";
        EXPECT_NEAR(static_cast<double>(*secondOnset - *firstOnset) / kRate, apart, kTimeTolerance)
            << "the second tone is not at its true time";
        // The quiet is silence, up to the second tone's own first rise.
        const std::optional<size_t> noise = FirstFrame(samples, *firstEnd, [](int value) { return std::abs(value) >= 100; });
        EXPECT_GE(*noise + kRate / 100, *secondOnset) << "sound in the quiet time";
        for (size_t onset : {*firstOnset, *secondOnset}) {
            for (int channel = 0; channel < 2; ++channel) {
                const ToneMeasure tone = MeasureTone(samples, onset + kRate / 5, kRate / 2, channel);
                EXPECT_GT(tone.Share, 0.9) << "channel " << channel << " at frame " << onset;
                EXPECT_NEAR(tone.Peak, kToneAmplitude, 0.05 * kToneAmplitude) << "channel " << channel;
            }
        }
    }

    // Opens the default loopback with a ring that holds the whole take, and says
    // what the library says of it on this runtime.
    void OpenDefaultLoopback() {
        ASSERT_EQ(device->Open(0, 0, VN_SOURCE_LOOPBACK), S_OK);
        // A reader from the start: what comes before a reader's first call is stale.
        UINT32 available = 0;
        ASSERT_EQ(device->GetAvailable(&available), S_OK);
        ComPtr<IRecordingDiagnostics> diagnostics;
        ASSERT_EQ(device->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()), S_OK);
        VNSETTINGREPORT report{};
        ASSERT_EQ(diagnostics->GetLastFailure(&report, nullptr, 0), S_OK);
        wchar_t name[VN_MAX_NAME];
        ASSERT_EQ(device->GetSourceName(name, VN_MAX_NAME), S_OK);
        if (report.Result == VN_S_LOOPBACK_MONITOR) {
            EXPECT_EQ(std::wstring(name).rfind(L"Monitor of ", 0), 0u) << "the monitor recorded: " << name;
        } else {
            EXPECT_EQ(report.Result, S_OK);
        }
        opened = clock.Now();
    }

    PerformanceClock clock;
    ScopedVariable buffer{VN_ENV_BUFFER_MS, L"20000"};
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device;
    std::wstring wav = TemporaryPath(L"loopback-tone.wav");
    INT64 opened = 0;
};

TEST_F(LoopbackSource, RecordsTwoTonesPlayedFromLinuxWithTheQuietBetweenThem) {
    SKIP_WITHOUT_AUDIO_SERVER();
    if (!UnixPath(wav)) GTEST_SKIP() << "not running under Wine: no Linux side to play from";
    ASSERT_TRUE(WriteWavFile(wav, PlainPcm(2, kRate, 16), ToneFile()));
    ASSERT_NO_FATAL_FAILURE(OpenDefaultLoopback());
    const std::optional<double> apart = PlayTonesFromLinux(wav);
    ASSERT_TRUE(apart) << "paplay failed";
    // Past the second tone's end.
    Sleep(500);
    ASSERT_NO_FATAL_FAILURE(ExpectTwoTonesApart(ReadAll(), *apart));
    VNRECORDINGSTATISTICS statistics{};
    ASSERT_EQ(device->GetStatistics(&statistics), S_OK);
    EXPECT_EQ(statistics.DeviceLosses, 0u);
    EXPECT_EQ(statistics.OverrunFrames, 0u);
    EXPECT_EQ(device->Close(), S_OK);
}

TEST_F(LoopbackSource, RecordsTwoTonesRenderedInsideTheRuntimeAtTheirTimes) {
    SKIP_WITHOUT_AUDIO_SERVER();
    ASSERT_NO_FATAL_FAILURE(OpenDefaultLoopback());
    INT64 firstStart = 0;
    INT64 secondStart = 0;
    ASSERT_EQ(PlayToneInTheRuntime(clock, &firstStart), S_OK);
    Sleep(kQuietMs);
    ASSERT_EQ(PlayToneInTheRuntime(clock, &secondStart), S_OK);
    Sleep(500);
    const INT64 closedAt = clock.Now();
    const std::vector<INT16> samples = ReadAll();
    ASSERT_NO_FATAL_FAILURE(ExpectTwoTonesApart(samples, Seconds(secondStart - firstStart)));
    // The stream keeps time with the clock: as long as the take, less the start-up.
    EXPECT_NEAR(static_cast<double>(samples.size() / 2) / kRate, Seconds(closedAt - opened), 0.2);
    EXPECT_EQ(device->Close(), S_OK);
}

// Every loopback listed opens, by its open value and by its render endpoint's identifier.
TEST_F(LoopbackSource, EveryListedLoopbackOpensByValueAndByIdentifier) {
    SKIP_WITHOUT_AUDIO_SERVER();
    UINT32 count = 0;
    ASSERT_EQ(device->GetSourceCount(&count), S_OK);
    UINT32 loopbacks = 0;
    for (UINT32 index = 0; index < count; ++index) {
        UINT32 value = 0;
        wchar_t listed[VN_MAX_NAME];
        ASSERT_EQ(device->GetSourceInfo(index, &value, listed, VN_MAX_NAME), S_OK);
        if (!VNIsLoopbackOpenValue(value)) continue;
        ++loopbacks;
        EXPECT_EQ(device->Open(0, 0, value), S_OK) << listed;
        EXPECT_EQ(device->WaitForData(1, kHangGuardMs), S_OK) << listed;
        EXPECT_EQ(device->Close(), S_OK);
    }
    ComPtr<IRecordingDeviceSetup> setup;
    ASSERT_EQ(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void()), S_OK);
    UINT32 renders = 0;
    ASSERT_EQ(setup->GetRenderEndpointCount(&renders), S_OK);
    EXPECT_EQ(loopbacks, renders + 1) << "the default and one per render endpoint";
    for (UINT32 index = 0; index < renders; ++index) {
        wchar_t id[512];
        wchar_t name[VN_MAX_NAME];
        ASSERT_EQ(setup->GetRenderEndpointInfo(index, id, 512, name, VN_MAX_NAME), S_OK);
        EXPECT_EQ(setup->OpenEndpoint(id), S_OK) << name;
        EXPECT_EQ(device->WaitForData(1, kHangGuardMs), S_OK) << name;
        EXPECT_EQ(device->Close(), S_OK);
    }
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_LOOPBACK_DEVICE(renders)), VN_E_NO_DEVICE);
}

}  // namespace
