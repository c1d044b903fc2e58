#include "CaseName.h"
#include "Event.h"
#include "Handles.h"
#include "LoadedLibrary.h"
#include "ManualClock.h"
#include "RecordingDevice.h"
#include "Results.h"
#include "ScopedSettings.h"
#include "TestDevices.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <string>
#include <thread>

namespace {

// {00000000-0000-0000-0000-000000000001}, a class and interface that nobody has.
const GUID kStranger = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

// One call of the create function. The flag outer says just whether a non-null outer object is
// passed, and the identifiers are held by pointer, so they must outlive the cases.
struct CreateCase {
    const char* name;
    const GUID* clsid;
    bool outer;
    UINT32 value;
    const GUID* iid;
    VNINTRFCRESULT expected;
};

class VNCreateInstanceArguments : public testing::TestWithParam<CreateCase> {};

TEST_P(VNCreateInstanceArguments, AreChecked) {
    const CreateCase& test = GetParam();
    LoadedLibrary library;
    ASSERT_NE(library.Create(), nullptr);
    IUnknown* outer = test.outer ? reinterpret_cast<IUnknown*>(&library) : nullptr;
    void* object = &library;
    EXPECT_EQ(library.Create()(*test.clsid, outer, test.value, *test.iid, &object), test.expected);
    if (test.expected == VNINTRFC_OK) {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(by_position::Release(object), 0u);
    } else {
        EXPECT_EQ(object, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VNCreateInstanceArguments,
    testing::Values(
        CreateCase{"AsThePinAsks", &CLSID_VNRecordingDevice, false, 0, &IID_IRecordingDevice, VNINTRFC_OK},
        CreateCase{"AsUnknown", &CLSID_VNRecordingDevice, false, 0, &IID_IUnknown, VNINTRFC_OK},
        CreateCase{"OtherClass", &kStranger, false, 0, &IID_IRecordingDevice, VNINTRFC_E_CLASS},
        CreateCase{"Aggregated", &CLSID_VNRecordingDevice, true, 0, &IID_IRecordingDevice, VNINTRFC_E_NOAGGREGATION},
        CreateCase{"NonZeroValue", &CLSID_VNRecordingDevice, false, 1, &IID_IRecordingDevice, VNINTRFC_E_ARGUMENT},
        CreateCase{"OtherInterface", &CLSID_VNRecordingDevice, false, 0, &kStranger, VNINTRFC_E_INTERFACE}),
    CaseName());

TEST(VNCreateInstance, ANullOutPointerIsRefused) {
    LoadedLibrary library;
    ASSERT_NE(library.Create(), nullptr);
    EXPECT_EQ(library.Create()(CLSID_VNRecordingDevice, nullptr, 0, IID_IRecordingDevice, nullptr), VNINTRFC_E_POINTER);
}

TEST(VNCreateInstance, IsExportedUndecorated) {
    LoadedLibrary library;
    ASSERT_NE(library.Module(), nullptr);
    EXPECT_NE(GetProcAddress(library.Module(), VN_ENTRY_CREATE_INSTANCE), nullptr);
    EXPECT_EQ(GetProcAddress(library.Module(), "VNCreateInstance@20"), nullptr);
    EXPECT_EQ(GetProcAddress(library.Module(), "_VNCreateInstance@20"), nullptr);
}

// The device holds its clock for as long as it lives.
TEST(RecordingDeviceObject, CountsItsReferencesAndGoesWithTheLastOne) {
    auto clock = std::make_shared<ManualClock>();
    {
        ComPtr<IRecordingDevice> device = NewDevice(clock);
        EXPECT_EQ(clock.use_count(), 2);
        EXPECT_EQ(device->AddRef(), 2u);
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(device->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
        EXPECT_EQ(device->Release(), 2u);
        ComPtr<IUnknown> stranger;
        EXPECT_EQ(device->QueryInterface(kStranger, stranger.put_void()), E_NOINTERFACE);
        EXPECT_EQ(device->QueryInterface(IID_IRecordingDevice, nullptr), E_POINTER);
    }
    EXPECT_EQ(clock.use_count(), 1);
}

TEST(RecordingDeviceObject, OffersItsCountersAndLossesThroughASecondInterface) {
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    ComPtr<IRecordingStatistics> statistics;
    ASSERT_EQ(device->QueryInterface(IID_IRecordingStatistics, statistics.put_void()), S_OK);
    ComPtr<IRecordingDevice> back;
    ASSERT_EQ(statistics->QueryInterface(IID_IRecordingDevice, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), device.get());
    back.reset();

    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
    ASSERT_EQ(device->Close(), S_OK);
    VNRECORDINGSTATISTICSEX counters{};
    counters.Size = sizeof counters;
    ASSERT_EQ(statistics->GetStatisticsEx(&counters), S_OK);
    EXPECT_EQ(counters.Size, sizeof counters);
    EXPECT_EQ(counters.Counters.FramesCaptured, Statistics(device.get()).FramesCaptured);
    EXPECT_GT(counters.Counters.FramesCaptured, 0u);
    EXPECT_EQ(counters.LossFrames, 0u);
    counters.Size = 8;
    EXPECT_EQ(statistics->GetStatisticsEx(&counters), E_INVALIDARG);
    EXPECT_EQ(statistics->GetStatisticsEx(nullptr), E_POINTER);
    VNDEVICELOSS loss{};
    loss.Size = sizeof loss;
    EXPECT_EQ(statistics->GetLoss(0, &loss), HResultFromWin32(ERROR_NO_MORE_ITEMS));
    statistics.reset();
    EXPECT_EQ(device.detach()->Release(), 0u);
}

TEST(RecordingDeviceObject, TellsWhereItsStreamStandsThroughAThirdInterface) {
    LoadedLibrary library;
    ComPtr<IRecordingDevice> device = NewLibraryDevice(library);
    ASSERT_TRUE(device);
    ComPtr<IRecordingPosition> positions;
    ASSERT_EQ(device->QueryInterface(IID_IRecordingPosition, positions.put_void()), S_OK);
    ComPtr<IRecordingDevice> back;
    ASSERT_EQ(positions->QueryInterface(IID_IRecordingDevice, back.put_void()), S_OK);
    EXPECT_EQ(back.get(), device.get());
    back.reset();

    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(device->WaitForData(1, kHangGuardMs), S_OK);
    ASSERT_EQ(device->Close(), S_OK);
    // A newer caller's larger record is filled as far as this version knows it.
    struct Larger {
        VNSTREAMPOSITION Known;
        UINT64 Unknown;
    } larger{};
    larger.Known.Size = sizeof larger;
    ASSERT_EQ(positions->GetStreamPosition(&larger.Known), S_OK);
    EXPECT_EQ(larger.Known.Size, sizeof(VNSTREAMPOSITION));
    UINT64 frames = 0;
    INT64 time = 0;
    ASSERT_EQ(device->GetPosition(&frames, &time), S_OK);
    EXPECT_EQ(larger.Known.FramesCaptured, frames);
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(larger.Known.CaptureTime, time);
    EXPECT_NE(larger.Known.WriteTime, 0);
    VNSTREAMPOSITION small{};
    small.Size = sizeof small - 8;
    EXPECT_EQ(positions->GetStreamPosition(&small), E_INVALIDARG);
    EXPECT_EQ(positions->GetStreamPosition(nullptr), E_POINTER);
    positions.reset();
    EXPECT_EQ(device.detach()->Release(), 0u);
}

TEST(RecordingDeviceObject, TheLastReleaseClosesAnOpenDevice) {
    auto clock = std::make_shared<ManualClock>();
    {
        ComPtr<IRecordingDevice> device = NewDevice(clock);
        ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
        ASSERT_TRUE(clock->WaitUntilIdle());
        EXPECT_EQ(clock->Sleepers(), 1);
    }
    EXPECT_EQ(clock->Sleepers(), 0);
    EXPECT_EQ(clock.use_count(), 1);
}

// The three arguments of an Open that must fail, with the error expected for them.
struct OpenCase {
    const char* name;
    UINT32 first;
    UINT32 second;
    UINT32 value;
    HRESULT expected;
};

class RecordingDeviceOpenRefused : public testing::TestWithParam<OpenCase> {};

// After a refused Open the device must behave like one that was never opened: closing it has
// nothing to do, no data is available, and there is no source name.
TEST_P(RecordingDeviceOpenRefused, LeavesNothingRunning) {
    const OpenCase& test = GetParam();
    auto clock = std::make_shared<ManualClock>();
    ComPtr<IRecordingDevice> device = NewDevice(clock);
    EXPECT_EQ(device->Open(test.first, test.second, test.value), test.expected);
    EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    EXPECT_EQ(clock->Sleepers(), 0);
    EXPECT_EQ(device->Close(), S_FALSE);
    // Preset to 7 so that the 0 below must come from the call.
    UINT32 available = 7;
    EXPECT_EQ(device->GetAvailable(&available), S_OK);
    EXPECT_EQ(available, 0u);
    // Despite the endless timeout this has to return at once, since no source would ever end the
    // wait.
    EXPECT_EQ(device->WaitForData(1, INFINITE), VN_E_NOT_OPEN);
    wchar_t name[VN_MAX_NAME];
    EXPECT_EQ(device->GetSourceName(name, VN_MAX_NAME), VN_E_NOT_OPEN);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingDeviceOpenRefused,
                         testing::Values(OpenCase{"Zero", 0, 0, 0, VN_E_UNKNOWN_SOURCE},
                                         OpenCase{"Five", 0, 0, 5, VN_E_UNKNOWN_SOURCE},
                                         OpenCase{"BelowTheDevices", 0, 0, 0xFF, VN_E_UNKNOWN_SOURCE},
                                         OpenCase{"AboveTheLoopbacks", 0, 0, 0x300, VN_E_UNKNOWN_SOURCE},
                                         OpenCase{"AllOnes", 0, 0, 0xFFFFFFFF, VN_E_UNKNOWN_SOURCE},
                                         OpenCase{"FirstArgument", 1, 0, VN_SOURCE_TEST_SIGNAL, E_INVALIDARG},
                                         OpenCase{"SecondArgument", 0, 1, VN_SOURCE_TEST_SIGNAL, E_INVALIDARG},
                                         OpenCase{"WavWithoutFile", 0, 0, VN_SOURCE_WAV_FILE, VN_E_BAD_SETTING}),
                         CaseName());

TEST(RecordingDeviceOpen, AMalformedSettingFailsEverySource) {
    ScopedVariable bits(VN_ENV_BITS_PER_SAMPLE, L"12");
    auto clock = std::make_shared<ManualClock>();
    ComPtr<IRecordingDevice> device = NewDevice(clock);
    for (UINT32 value : {VN_SOURCE_DEFAULT_DEVICE, VN_SOURCE_TEST_SIGNAL, VN_SOURCE_WAV_FILE, VN_SOURCE_DEVICE(0)}) {
        EXPECT_EQ(device->Open(0, 0, value), VN_E_BAD_SETTING) << value;
        EXPECT_EQ(State(device.get()), VN_STATE_CLOSED);
    }
    WAVEFORMATEXTENSIBLE format;
    EXPECT_EQ(device->GetFormat(&format), VN_E_BAD_SETTING);
}

TEST(RecordingDeviceOpen, ASecondOpenIsRefusedAndKeepsTheFirst) {
    auto clock = std::make_shared<ManualClock>();
    ComPtr<IRecordingDevice> device = NewDevice(clock);
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    // The refusal must leave the running source alone, which the state and the name below show.
    EXPECT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), VN_E_ALREADY_OPEN);
    EXPECT_EQ(State(device.get()), VN_STATE_RUNNING);
    wchar_t name[VN_MAX_NAME];
    ASSERT_EQ(device->GetSourceName(name, VN_MAX_NAME), S_OK);
    EXPECT_STREQ(name, L"Test signal (sine 997 Hz, -6 dBFS)");
    // Ten characters are too few for this name. The call must then leave an empty string and not a
    // shortened one.
    EXPECT_EQ(device->GetSourceName(name, 10), HResultFromWin32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(name, L"");
}

TEST(RecordingDeviceFormat, FollowsTheSettingsWhileClosedAndStaysWhileOpen) {
    ComPtr<IRecordingDevice> device = NewDevice(std::make_shared<ManualClock>());
    WAVEFORMATEXTENSIBLE format{};
    ASSERT_EQ(device->GetFormat(&format), S_OK);
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format.Format.nChannels, 2);
    EXPECT_EQ(format.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.Format.wBitsPerSample, 16);
    EXPECT_EQ(format.Format.nBlockAlign, 4);
    EXPECT_EQ(format.Format.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(format.Format.cbSize, 22);
    EXPECT_EQ(format.Samples.wValidBitsPerSample, 16);
    EXPECT_EQ(format.dwChannelMask, static_cast<DWORD>(SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT));
    EXPECT_EQ(format.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    {
        ScopedVariable rate(VN_ENV_SAMPLE_RATE, L"16000");
        ScopedVariable channels(VN_ENV_CHANNELS, L"1");
        ASSERT_EQ(device->GetFormat(&format), S_OK);
        EXPECT_EQ(format.Format.nSamplesPerSec, 16000u);
        EXPECT_EQ(format.Format.nChannels, 1);
        EXPECT_EQ(format.dwChannelMask, static_cast<DWORD>(SPEAKER_FRONT_CENTER));
        ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    }
    ASSERT_EQ(device->GetFormat(&format), S_OK);
    EXPECT_EQ(format.Format.nSamplesPerSec, 16000u);
    EXPECT_EQ(format.Format.nAvgBytesPerSec, 32000u);
}

TEST(RecordingDeviceSources, ListTheBuiltInValuesFirstThenTheSystemDevicesThenTheLoopbacks) {
    ComPtr<IRecordingDevice> device = NewDevice(std::make_shared<ManualClock>());
    UINT32 count = 0;
    ASSERT_EQ(device->GetSourceCount(&count), S_OK);
    ASSERT_GE(count, 4u);
    const UINT32 builtIn[] = {VN_SOURCE_DEFAULT_DEVICE, VN_SOURCE_TEST_SIGNAL, VN_SOURCE_WAV_FILE};
    UINT32 devices = 0;
    UINT32 loopbacks = 0;
    for (UINT32 index = 0; index < count; ++index) {
        UINT32 value = 0;
        wchar_t name[VN_MAX_NAME] = L"";
        ASSERT_EQ(device->GetSourceInfo(index, &value, name, VN_MAX_NAME), S_OK);
        if (index < 3) {
            EXPECT_EQ(value, builtIn[index]);
        } else if (VNIsSystemDeviceOpenValue(value)) {
            EXPECT_EQ(value, VN_SOURCE_DEVICE(devices++));
            EXPECT_EQ(loopbacks, 0u) << "a recording device after the loopbacks";
        } else if (value == VN_SOURCE_LOOPBACK) {
            EXPECT_EQ(loopbacks++, 0u) << "the default loopback comes first, once";
        } else {
            EXPECT_EQ(value, VN_SOURCE_LOOPBACK_DEVICE(loopbacks++ - 1));
            EXPECT_NE(wcsstr(name, L" (loopback)"), nullptr) << name;
        }
        EXPECT_GT(wcslen(name), 0u);
    }
    EXPECT_GE(loopbacks, 1u);
    UINT32 value = 0;
    wchar_t name[VN_MAX_NAME];
    EXPECT_EQ(device->GetSourceInfo(count, &value, name, VN_MAX_NAME), HResultFromWin32(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(device->GetSourceInfo(0, nullptr, name, VN_MAX_NAME), E_POINTER);
    EXPECT_EQ(device->GetSourceCount(nullptr), E_POINTER);
}

TEST(RecordingDeviceArguments, NullPointersAndUnknownFlagsAreRefused) {
    ComPtr<IRecordingDevice> device = NewDevice(std::make_shared<ManualClock>());
    ASSERT_EQ(device->Open(0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    BYTE buffer[16];
    UINT32 read = 5;
    EXPECT_EQ(device->Read(nullptr, 16, 0, &read), E_POINTER);
    // Even a failing Read must set the count to 0, so that a caller who ignores the error does not
    // take old bytes for data.
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(device->Read(buffer, 16, 0, nullptr), E_POINTER);
    EXPECT_EQ(device->Read(buffer, 16, 2, &read), E_INVALIDARG);
    // A null buffer is allowed when no bytes are asked for.
    EXPECT_EQ(device->Read(nullptr, 0, 0, &read), S_OK);
    EXPECT_EQ(device->GetAvailable(nullptr), E_POINTER);
    EXPECT_EQ(device->GetState(nullptr), E_POINTER);
    EXPECT_EQ(device->GetFormat(nullptr), E_POINTER);
    EXPECT_EQ(device->GetStatistics(nullptr), E_POINTER);
    EXPECT_EQ(device->GetSourceName(nullptr, 10), E_POINTER);
    UINT32 number = 0;
    // One valid pointer is not enough: calls with two results refuse when either is null.
    EXPECT_EQ(device->GetBufferSize(&number, nullptr), E_POINTER);
    UINT64 frames = 0;
    EXPECT_EQ(device->GetPosition(&frames, nullptr), E_POINTER);
}

// The library as a host loads it, and its device as a bare table of entries.
class RecordingDeviceThroughTheTable : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the device
    // without checking it.
    void SetUp() override { ASSERT_TRUE(holder); }

    LoadedLibrary library;
    ComPtr<IRecordingDevice> holder = NewLibraryDevice(library);
    void* device = holder.get();
};

// The capture pin's whole use of the device, through the library as a host loads it
// and through entries taken by position: open, poll, read, wait, cancel, close, release.
TEST_F(RecordingDeviceThroughTheTable, ServesTheCapturePinsCalls) {
    ScopedVariable signal(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    ASSERT_EQ(by_position::Open(device, 0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);

    // Samples of a twentieth of a second, as the pin reads them, until a second is in.
    std::vector<BYTE> sample(9600);
    UINT64 nextFrame = 0;
    while (nextFrame < 48000) {
        UINT32 available = 0;
        by_position::Lock(device);
        by_position::GetAvailable(device, &available);
        by_position::Unlock(device);
        if (available == 0) {
            EXPECT_EQ(by_position::WaitForData(device, 1, static_cast<UINT32>(-1)), S_OK);
            continue;
        }
        UINT32 filled = 0;
        by_position::Lock(device);
        ASSERT_EQ(by_position::Read(device, sample.data(), std::min<UINT32>(available, 9600), 0, &filled), S_OK);
        by_position::Unlock(device);
        ASSERT_GT(filled, 0u);
        ASSERT_LE(filled, 9600u);
        for (UINT32 at = 0; at < filled; at += 4) ASSERT_EQ(CounterOf(&sample[at], 4), nextFrame++);
    }

    EXPECT_EQ(by_position::Close(device), S_OK);
    EXPECT_EQ(by_position::Release(holder.detach()), 0u);
}

// The pin's Deactivate ends the worker's wait from another thread.
TEST_F(RecordingDeviceThroughTheTable, ACancelFromAnotherThreadEndsTheWorkersWait) {
    ScopedVariable period(VN_ENV_PERIOD_MS, L"1000");
    ScopedVariable buffer(VN_ENV_BUFFER_MS, L"2000");
    ASSERT_EQ(by_position::Open(device, 0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    HRESULT waited = E_FAIL;
    UniqueHandle done(NewEvent(EventReset::Manual));
    std::thread worker([&] {
        // On a slow machine a period may end first; only a wait without data counts.
        do {
            static_cast<IRecordingDevice*>(device)->Flush();
            waited = by_position::WaitForData(device, 1, static_cast<UINT32>(-1));
        } while (waited == S_OK);
        SetEvent(done.get());
    });
    Sleep(50);
    DWORD woken;
    do {
        by_position::WaitForData(device, 0, 0);
        woken = WaitForSingleObject(done.get(), 100);
    } while (woken == WAIT_TIMEOUT);
    worker.join();
    EXPECT_EQ(waited, VN_S_CANCELLED);
    EXPECT_EQ(by_position::Close(device), S_OK);
    EXPECT_EQ(by_position::Release(holder.detach()), 0u);
}

// A caller that knows no more than the table depends on these numbers: moving an entry would send
// its call to another function. Each entry is therefore called with the signature that belongs to
// its position, and its result is checked where it has one.
TEST_F(RecordingDeviceThroughTheTable, HasTheLibrarysOwnEntriesAtTheirPositions) {
    using by_position::Entry;
    UINT32 count = 0;
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32*)>(device, 5)(device, &count)), S_OK);
    EXPECT_GE(count, 3u);
    UINT32 value = 0;
    wchar_t name[VN_MAX_NAME];
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32, UINT32*, LPWSTR, UINT32)>(device, 6)(
                  device, 1, &value, name, VN_MAX_NAME)),
              S_OK);
    EXPECT_EQ(value, VN_SOURCE_TEST_SIGNAL);
    ASSERT_EQ(by_position::Open(device, 0, 0, VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR, UINT32)>(device, 7)(device, name, VN_MAX_NAME)), S_OK);
    EXPECT_STREQ(name, L"Test signal (sine 997 Hz, -6 dBFS)");
    WAVEFORMATEXTENSIBLE format{};
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, WAVEFORMATEXTENSIBLE*)>(device, 8)(device, &format)), S_OK);
    EXPECT_EQ(format.Format.nSamplesPerSec, 48000u);
    UINT32 state = 0;
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32*)>(device, 9)(device, &state)), S_OK);
    EXPECT_EQ(state, VN_STATE_RUNNING);
    // Waits for the first period, because the captured frames and the position are expected to be
    // above 0 further down.
    ASSERT_EQ(by_position::WaitForData(device, 1, kHangGuardMs), S_OK);
    VNRECORDINGSTATISTICS statistics{};
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, VNRECORDINGSTATISTICS*)>(device, 10)(device, &statistics)),
              S_OK);
    EXPECT_GT(statistics.FramesCaptured, 0u);
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*)>(device, 13)(device)), S_OK);
    UINT32 capacity = 0;
    UINT32 period = 0;
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32*, UINT32*)>(device, 15)(device, &capacity, &period)),
              S_OK);
    // In bytes: 24000 frames of 4 bytes are a buffer of half a second, and 480 frames of 4 bytes
    // are a period of 10 ms.
    EXPECT_EQ(capacity, 96000u);
    EXPECT_EQ(period, 1920u);
    UINT64 frames = 0;
    INT64 time = 0;
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT64*, INT64*)>(device, 16)(device, &frames, &time)), S_OK);
    EXPECT_GT(frames, 0u);
    EXPECT_NE(time, 0);
    EXPECT_EQ(by_position::Close(device), S_OK);
    // The state can still be asked for after Close, as the object lives on until its last
    // reference goes.
    ASSERT_EQ((Entry<HRESULT(STDMETHODCALLTYPE*)(void*, UINT32*)>(device, 9)(device, &state)), S_OK);
    EXPECT_EQ(state, VN_STATE_CLOSED);
    EXPECT_EQ(by_position::Release(holder.detach()), 0u);
}

}  // namespace
