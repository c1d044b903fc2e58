// IRecordingDeviceSetup of the library's device object: a format and a period given
// before Open and used instead of the settings', the system recording devices listed
// with their identifiers, and one opened by its identifier.
#include "CaseName.h"
#include "LoadedLibrary.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "Timing.h"
#include "WavFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


ComPtr<IRecordingDeviceSetup> SetupOf(IRecordingDevice* device) {
    ComPtr<IRecordingDeviceSetup> setup;
    EXPECT_EQ(device->QueryInterface(IID_IRecordingDeviceSetup, setup.put_void()), S_OK);
    return setup;
}

class DeviceSetup : public testing::Test {
protected:
    void SetUp() override {
        device = NewLibraryDevice(library);
        ASSERT_TRUE(device);
        setup = SetupOf(device.get());
        ASSERT_TRUE(setup);
    }

    LoadedLibrary library;
    ComPtr<IRecordingDevice> device;
    ComPtr<IRecordingDeviceSetup> setup;
};

TEST_F(DeviceSetup, IsAnInterfaceOfTheSameObject) {
    ComPtr<IUnknown> fromDevice;
    ComPtr<IUnknown> fromSetup;
    ASSERT_EQ(device->QueryInterface(IID_IUnknown, fromDevice.put_void()), S_OK);
    ASSERT_EQ(setup->QueryInterface(IID_IUnknown, fromSetup.put_void()), S_OK);
    EXPECT_EQ(fromDevice.get(), fromSetup.get());
    ComPtr<IRecordingDevice> back;
    EXPECT_EQ(setup->QueryInterface(IID_IRecordingDevice, back.put_void()), S_OK);
}

struct FormatCase {
    const char* name;
    WORD channels;
    DWORD rate;
    WORD bits;
    bool extensible;
};

class GivenFormat : public DeviceSetup, public testing::WithParamInterface<FormatCase> {};

TEST_P(GivenFormat, IsWhatOpenDeliversAndGetFormatReports) {
    const FormatCase& c = GetParam();
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ScopedVariable pacing(VN_ENV_PACING, VN_PACING_UNPACED);
    // The settings say otherwise; the given format wins.
    ScopedVariable rate(VN_ENV_SAMPLE_RATE, L"22050");
    WAVEFORMATEXTENSIBLE block = ExtensiblePcm(c.channels, c.rate, c.bits);
    if (!c.extensible) block.Format = PlainPcm(c.channels, c.rate, c.bits);
    ASSERT_EQ(setup->SetFormat(&block.Format), S_OK);
    WAVEFORMATEXTENSIBLE reported = {};
    ASSERT_EQ(device->GetFormat(&reported), S_OK);
    EXPECT_EQ(reported.Format.nSamplesPerSec, c.rate);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(device->GetFormat(&reported), S_OK);
    EXPECT_EQ(reported.Format.nSamplesPerSec, c.rate);
    EXPECT_EQ(reported.Format.nChannels, c.channels);
    EXPECT_EQ(reported.Format.wBitsPerSample, c.bits);
    EXPECT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
    const std::vector<BYTE> bytes = ReadAvailable(device.get());
    const UINT32 frameBytes = c.channels * c.bits / 8;
    ASSERT_GE(bytes.size(), 2u * frameBytes);
    EXPECT_EQ(bytes.size() % frameBytes, 0u);
    EXPECT_EQ(CounterOf(bytes.data() + frameBytes, frameBytes), 1u);
    EXPECT_EQ(setup->SetFormat(&block.Format), VN_E_ALREADY_OPEN);
    EXPECT_EQ(device->Close(), S_OK);
    // Back to the settings.
    ASSERT_EQ(setup->SetFormat(nullptr), S_OK);
    ASSERT_EQ(device->GetFormat(&reported), S_OK);
    EXPECT_EQ(reported.Format.nSamplesPerSec, 22050u);
}

INSTANTIATE_TEST_SUITE_P(Formats, GivenFormat, testing::Values(
    FormatCase{"Mono8Bit", 1, 8000, 8, false},
    FormatCase{"Stereo16Bit44100", 2, 44100, 16, false},
    FormatCase{"SixChannels24Bit", 6, 48000, 24, true},
    FormatCase{"EightChannels32Bit", 8, 96000, 32, true}),
    CaseName());

struct BadBlockCase {
    const char* name;
    void (*spoil)(WAVEFORMATEXTENSIBLE*);
};

class RefusedFormat : public DeviceSetup, public testing::WithParamInterface<BadBlockCase> {};

TEST_P(RefusedFormat, IsInvalidAndLeavesTheSettingsFormat) {
    WAVEFORMATEXTENSIBLE block = ExtensiblePcm(2, 48000, 16);
    GetParam().spoil(&block);
    EXPECT_EQ(setup->SetFormat(&block.Format), E_INVALIDARG);
    WAVEFORMATEXTENSIBLE reported = {};
    ASSERT_EQ(device->GetFormat(&reported), S_OK);
    EXPECT_EQ(reported.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(reported.Format.nChannels, 2);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RefusedFormat, testing::Values(
    BadBlockCase{"FloatTag", [](WAVEFORMATEXTENSIBLE* b) { b->Format.wFormatTag = 3; }},
    BadBlockCase{"FloatSubFormat", [](WAVEFORMATEXTENSIBLE* b) { b->SubFormat.Data1 = 3; }},
    BadBlockCase{"ShortExtension", [](WAVEFORMATEXTENSIBLE* b) { b->Format.cbSize = 2; }},
    BadBlockCase{"FewerValidBits", [](WAVEFORMATEXTENSIBLE* b) { b->Samples.wValidBitsPerSample = 12; }},
    BadBlockCase{"NoChannels", [](WAVEFORMATEXTENSIBLE* b) { b->Format.nChannels = 0; }},
    BadBlockCase{"NineChannels", [](WAVEFORMATEXTENSIBLE* b) { b->Format.nChannels = 9; }},
    BadBlockCase{"TwentyBits", [](WAVEFORMATEXTENSIBLE* b) { b->Format.wBitsPerSample = 20; }},
    BadBlockCase{"RateTooLow", [](WAVEFORMATEXTENSIBLE* b) { b->Format.nSamplesPerSec = 999; }},
    BadBlockCase{"RateTooHigh", [](WAVEFORMATEXTENSIBLE* b) { b->Format.nSamplesPerSec = 384001; }},
    BadBlockCase{"WrongBlockAlign", [](WAVEFORMATEXTENSIBLE* b) { b->Format.nBlockAlign = 3; }},
    BadBlockCase{"WrongByteRate", [](WAVEFORMATEXTENSIBLE* b) { b->Format.nAvgBytesPerSec = 1; }}),
    CaseName());

TEST_F(DeviceSetup, ATestSignalAboveHalfTheGivenRateIsABadSetting) {
    ScopedVariable frequency(VN_ENV_SIGNAL_FREQUENCY, L"5000");
    const WAVEFORMATEX block = PlainPcm(1, 8000, 16);
    ASSERT_EQ(setup->SetFormat(&block), S_OK);
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), VN_E_BAD_SETTING);
}

TEST_F(DeviceSetup, AGivenPeriodReplacesTheSettingUnreadAndTheBufferHoldsTwo) {
    // Malformed, yet not read: the host's period stands in for it.
    ScopedVariable period(VN_ENV_PERIOD_MS, L"abc");
    ScopedVariable buffer(VN_ENV_BUFFER_MS, L"20");
    EXPECT_EQ(setup->SetPeriod(VN_MAX_PERIOD_MS + 1), E_INVALIDARG);
    ASSERT_EQ(setup->SetPeriod(40), S_OK);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    UINT32 capacity = 0;
    UINT32 periodBytes = 0;
    ASSERT_EQ(device->GetBufferSize(&capacity, &periodBytes), S_OK);
    const UINT32 bytesPerMs = 48 * 4;
    EXPECT_EQ(periodBytes, 40 * bytesPerMs);
    EXPECT_EQ(capacity, 80 * bytesPerMs);
    EXPECT_EQ(setup->SetPeriod(10), VN_E_ALREADY_OPEN);
    EXPECT_EQ(device->Close(), S_OK);
    // Back to the setting, which is then read.
    ASSERT_EQ(setup->SetPeriod(0), S_OK);
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), VN_E_BAD_SETTING);
}

TEST_F(DeviceSetup, EndpointArgumentsAreChecked) {
    EXPECT_EQ(setup->OpenEndpoint(nullptr), E_POINTER);
    EXPECT_EQ(setup->OpenEndpoint(L""), E_INVALIDARG);
    EXPECT_EQ(setup->GetEndpointCount(nullptr), E_POINTER);
    WCHAR id[8] = L"x";
    WCHAR name[8] = L"x";
    EXPECT_EQ(setup->GetEndpointInfo(0, nullptr, 8, name, 8), E_POINTER);
    EXPECT_EQ(setup->GetEndpointInfo(1000, id, 8, name, 8), HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(id[0], L'\0');
    EXPECT_EQ(name[0], L'\0');
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    EXPECT_EQ(setup->OpenEndpoint(L"{0.0.1.00000000}.{any}"), VN_E_ALREADY_OPEN);
}

TEST_F(DeviceSetup, AnIdentifierOfNoActiveDeviceFailsTheOpenWithNothingRunning) {
    EXPECT_TRUE(FAILED(setup->OpenEndpoint(L"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}")));
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    EXPECT_EQ(device->Close(), S_FALSE);
}

TEST_F(DeviceSetup, EveryListedEndpointOpensByItsIdentifierUnderItsName) {
    UINT32 count = 0;
    if (FAILED(setup->GetEndpointCount(&count)) || count == 0) {
        GTEST_SKIP() << "no capture endpoint: the private audio server is not running";
    }
    for (UINT32 index = 0; index < count; ++index) {
        WCHAR id[512];
        WCHAR name[VN_MAX_NAME];
        WCHAR tiny[2] = L"x";
        EXPECT_EQ(setup->GetEndpointInfo(index, tiny, 2, name, VN_MAX_NAME), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(tiny[0], L'\0');
        EXPECT_EQ(name[0], L'\0');
        ASSERT_EQ(setup->GetEndpointInfo(index, id, 512, name, VN_MAX_NAME), S_OK);
        ASSERT_EQ(setup->OpenEndpoint(id), S_OK) << index;
        WCHAR opened[VN_MAX_NAME];
        ASSERT_EQ(device->GetSourceName(opened, VN_MAX_NAME), S_OK);
        EXPECT_STREQ(opened, name);
        EXPECT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
        EXPECT_EQ(device->Close(), S_OK);
    }
}

}  // namespace
