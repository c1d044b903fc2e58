// IRecordingDeviceSetup's CheckFormat and GetSourceFormat: what each source delivers,
// decided by the source as Open would, without opening anything.
#include "CaseName.h"
#include "LoadedLibrary.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class Source { Sine, Counter, Wav, DefaultDevice, FirstEndpoint };

struct CheckCase {
    const char* name;
    Source source;
    DWORD rate;
    WORD channels;
    WORD bits;
    HRESULT expected;
    // The setting that the diagnostics name for a refusal, and the one it must suit.
    const wchar_t* setting = L"";
    const wchar_t* bound = L"";
};

// The replay's file: 48000 Hz stereo 16-bit, a tenth of a second.
WAVEFORMATEX FileFormat() { return PlainPcm(2, 48000, 16); }

class SourceFormat : public testing::Test {
protected:
    void SetUp() override {
        device = NewLibraryDevice(library);
        ASSERT_TRUE(device);
        ASSERT_EQ(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void()), S_OK);
        ASSERT_EQ(device->QueryInterface(IID_IRecordingDiagnostics, diagnostics.put_void()), S_OK);
    }
    void TearDown() override { DeleteFileW(wav.c_str()); }

    // The settings and the arguments that choose the source; false to skip.
    bool Choose(Source source, UINT32* openValue, std::wstring* endpointId) {
        *openValue = VN_SOURCE_TEST_SIGNAL;
        switch (source) {
        case Source::Sine:
            return true;
        case Source::Counter:
            signal = std::make_unique<ScopedVariable>(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
            return true;
        case Source::Wav: {
            const WAVEFORMATEX format = FileFormat();
            EXPECT_TRUE(WriteWavFile(wav, format, std::vector<BYTE>(format.nAvgBytesPerSec / 10)));
            wavSetting = std::make_unique<ScopedVariable>(VN_ENV_WAV_FILE, wav.c_str());
            *openValue = VN_SOURCE_WAV_FILE;
            return true;
        }
        case Source::DefaultDevice:
            *openValue = VN_SOURCE_DEFAULT_DEVICE;
            return HasEndpoint();
        case Source::FirstEndpoint: {
            if (!HasEndpoint()) return false;
            wchar_t id[VN_MAX_NAME];
            wchar_t name[VN_MAX_NAME];
            EXPECT_EQ(setup->GetEndpointInfo(0, id, VN_MAX_NAME, name, VN_MAX_NAME), S_OK);
            *endpointId = id;
            return true;
        }
        }
        return false;
    }

    bool HasEndpoint() {
        UINT32 count = 0;
        return SUCCEEDED(setup->GetEndpointCount(&count)) && count > 0;
    }

    LoadedLibrary library;
    ComPtr<IRecordingDevice> device;
    ComPtr<IRecordingDeviceSetup> setup;
    ComPtr<IRecordingDiagnostics> diagnostics;
    std::wstring wav = TemporaryPath(L"source-format.wav");
    std::unique_ptr<ScopedVariable> signal;
    std::unique_ptr<ScopedVariable> wavSetting;
};

#define SKIP_UNLESS_CHOSEN(source, openValue, endpointId)                                                       \
    if (!Choose(source, &openValue, &endpointId))                                                               \
    GTEST_SKIP() << "no capture endpoint: the private audio server is not running (scripts/audio-server start, " \
                    "and source scripts/lib.sh for its PULSE_* variables)"

class FormatForSource : public SourceFormat, public testing::WithParamInterface<CheckCase> {};

// The check answers as the open does, opens nothing, and names the cause of a refusal.
TEST_P(FormatForSource, IsCheckedAsOpenWouldDecide) {
    const CheckCase& c = GetParam();
    UINT32 openValue = 0;
    std::wstring endpointId;
    SKIP_UNLESS_CHOSEN(c.source, openValue, endpointId);
    const LPCWSTR id = endpointId.empty() ? nullptr : endpointId.c_str();
    const WAVEFORMATEXTENSIBLE block = ExtensiblePcm(c.channels, c.rate, c.bits);
    EXPECT_EQ(setup->CheckFormat(openValue, id, &block.Format), c.expected);
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    VNSETTINGREPORT report = {};
    wchar_t value[MAX_PATH] = {};
    diagnostics->GetLastFailure(&report, value, MAX_PATH);
    EXPECT_EQ(report.Result, c.expected);
    EXPECT_STREQ(report.Setting, c.setting);
    EXPECT_STREQ(report.Bound, c.bound);
    if (c.expected == VN_E_WAV_FORMAT) {
        EXPECT_EQ(report.FileFormat.Format.nSamplesPerSec, FileFormat().nSamplesPerSec);
        EXPECT_EQ(report.FileFormat.Format.nChannels, FileFormat().nChannels);
    }

    ASSERT_EQ(setup->SetFormat(&block.Format), S_OK);
    const HRESULT opened = id != nullptr ? setup->OpenEndpoint(id) : device->Open(0, 0, openValue);
    EXPECT_EQ(opened, c.expected);
    if (SUCCEEDED(opened)) {
        WAVEFORMATEXTENSIBLE delivered = {};
        ASSERT_EQ(device->GetFormat(&delivered), S_OK);
        EXPECT_EQ(delivered.Format.nSamplesPerSec, c.rate);
        EXPECT_EQ(delivered.Format.nChannels, c.channels);
        EXPECT_EQ(delivered.Format.wBitsPerSample, c.bits);
    }
    device->Close();
}

INSTANTIATE_TEST_SUITE_P(Table, FormatForSource, testing::Values(
    CheckCase{"SineAt1000Hz", Source::Sine, 1000, 2, 16, VN_E_BAD_SETTING, VN_ENV_SIGNAL_FREQUENCY, VN_ENV_SAMPLE_RATE},
    CheckCase{"SineJustAboveTwiceItsFrequency", Source::Sine, 1995, 1, 16, S_OK},
    CheckCase{"SineAtTwiceItsFrequency", Source::Sine, 1994, 1, 16, VN_E_BAD_SETTING, VN_ENV_SIGNAL_FREQUENCY,
              VN_ENV_SAMPLE_RATE},
    CheckCase{"CounterAt1000Hz", Source::Counter, 1000, 2, 16, S_OK},
    CheckCase{"CounterAt384000HzEightChannels32Bit", Source::Counter, 384000, 8, 32, S_OK},
    CheckCase{"WavAt44100MonoFromAStereo48000File", Source::Wav, 44100, 1, 16, VN_E_WAV_FORMAT, VN_ENV_WAV_FILE},
    CheckCase{"WavInTheFilesOwnFormat", Source::Wav, 48000, 2, 16, S_OK},
    CheckCase{"WavInTheFilesLayoutWithOtherBits", Source::Wav, 48000, 2, 24, VN_E_WAV_FORMAT, VN_ENV_WAV_FILE},
    CheckCase{"DefaultDeviceAt1000Hz", Source::DefaultDevice, 1000, 2, 16, S_OK},
    CheckCase{"DefaultDeviceAt384000HzSixChannels", Source::DefaultDevice, 384000, 6, 24, S_OK},
    CheckCase{"EndpointAt1000HzMono", Source::FirstEndpoint, 1000, 1, 16, S_OK},
    CheckCase{"EndpointAt44100Hz", Source::FirstEndpoint, 44100, 2, 32, S_OK}),
    CaseName());

TEST_F(SourceFormat, ArgumentsAreChecked) {
    const WAVEFORMATEX good = PlainPcm(2, 48000, 16);
    WAVEFORMATEX twentyBits = PlainPcm(2, 48000, 16);
    twentyBits.wBitsPerSample = 20;
    WAVEFORMATEXTENSIBLE format = {};
    EXPECT_EQ(setup->CheckFormat(VN_SOURCE_TEST_SIGNAL, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(setup->CheckFormat(VN_SOURCE_TEST_SIGNAL, nullptr, &twentyBits), E_INVALIDARG);
    EXPECT_EQ(setup->CheckFormat(7, nullptr, &good), VN_E_UNKNOWN_SOURCE);
    EXPECT_EQ(setup->CheckFormat(VN_SOURCE_TEST_SIGNAL, L"", &good), E_INVALIDARG);
    // No active device has it: what the open would answer (VN_E_NO_DEVICE, or the
    // platform's failure where it gives one first).
    const wchar_t noDevice[] = L"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}";
    const HRESULT checked = setup->CheckFormat(0, noDevice, &good);
    EXPECT_TRUE(FAILED(checked));
    EXPECT_EQ(setup->OpenEndpoint(noDevice), checked);
    EXPECT_EQ(setup->GetSourceFormat(VN_SOURCE_TEST_SIGNAL, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(setup->GetSourceFormat(7, nullptr, &format), VN_E_UNKNOWN_SOURCE);
    EXPECT_EQ(setup->GetSourceFormat(VN_SOURCE_WAV_FILE, nullptr, &format), VN_E_BAD_SETTING);
}

TEST_F(SourceFormat, AnOpenDeviceIsLeftAsItRuns) {
    ScopedVariable counter(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    const WAVEFORMATEX other = PlainPcm(1, 8000, 8);
    EXPECT_EQ(setup->CheckFormat(VN_SOURCE_TEST_SIGNAL, nullptr, &other), S_OK);
    EXPECT_EQ(State(device.get()), VN_STATE_RUNNING);
    WAVEFORMATEXTENSIBLE delivered = {};
    ASSERT_EQ(device->GetFormat(&delivered), S_OK);
    EXPECT_EQ(delivered.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(device->Close(), S_OK);
}

struct OwnCase {
    const char* name;
    Source source;
    bool formatSet;   // a format set with SetFormat first: 22050 Hz mono 8-bit
    DWORD rate;
    WORD channels;
    WORD bits;
};

class OwnFormat : public SourceFormat, public testing::WithParamInterface<OwnCase> {};

TEST_P(OwnFormat, IsTheFilesTheSettingsOrTheSetOne) {
    const OwnCase& c = GetParam();
    ScopedVariable rate(VN_ENV_SAMPLE_RATE, L"32000");
    UINT32 openValue = 0;
    std::wstring endpointId;
    SKIP_UNLESS_CHOSEN(c.source, openValue, endpointId);
    if (c.formatSet) {
        const WAVEFORMATEX set = PlainPcm(1, 22050, 8);
        ASSERT_EQ(setup->SetFormat(&set), S_OK);
    }
    WAVEFORMATEXTENSIBLE own = {};
    ASSERT_EQ(setup->GetSourceFormat(openValue, endpointId.empty() ? nullptr : endpointId.c_str(), &own), S_OK);
    EXPECT_EQ(own.Format.nSamplesPerSec, c.rate);
    EXPECT_EQ(own.Format.nChannels, c.channels);
    EXPECT_EQ(own.Format.wBitsPerSample, c.bits);
    EXPECT_EQ(own.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    // What the source delivers by itself it also delivers when asked for.
    EXPECT_EQ(setup->CheckFormat(openValue, endpointId.empty() ? nullptr : endpointId.c_str(), &own.Format), S_OK);
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Sources, OwnFormat, testing::Values(
    OwnCase{"TheSignalsSettings", Source::Sine, false, 32000, 2, 16},
    OwnCase{"TheSignalsSettingsWhateverIsSet", Source::Counter, true, 32000, 2, 16},
    OwnCase{"TheWavFilesOwn", Source::Wav, true, 48000, 2, 16},
    OwnCase{"TheDefaultDevicesSettings", Source::DefaultDevice, false, 32000, 2, 16},
    OwnCase{"TheSetFormatForAnEndpoint", Source::FirstEndpoint, true, 22050, 1, 8}),
    CaseName());

}  // namespace
