/*
 * Sets up the filter, pin and sink the capture tests drive, and takes them down again while
 * checking that references and objects are given back. After SetUp a test attaches either the
 * counter signal or the scripted device double to the pin, and connects the pin to the sink. The
 * free functions make media types and compare received bytes with the counter signal, while
 * BackgroundCall puts a time limit on a call that may block.
 */
#include "CaptureFixture.h"

#include "CaptureDeviceRegistration.h"
#include "Event.h"
#include "FormatSettings.h"
#include "OsprelFilterRegistration.h"
#include "VNIntrfc.h"

// The event is declared before the thread, so it exists by the time the thread can signal it.
// Manual reset keeps it signalled, so ReturnedWithin can be asked more than once.
BackgroundCall::BackgroundCall(std::function<void()> call)
    : returned_(NewEvent(EventReset::Manual)), thread_([this, call = std::move(call)] {
          call();
          SetEvent(returned_.get());
      }) {}

// The join also keeps this object, and whatever the call captured by reference, alive until the
// thread is done with them.
BackgroundCall::~BackgroundCall() { thread_.join(); }

bool BackgroundCall::ReturnedWithin(DWORD timeoutMs) {
    return WaitForSingleObject(returned_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void UseCounterSignal(DWORD sampleRate, WORD channels, WORD bitsPerSample) {
    // Environment variables belong to the process, so these settings stay in force for later tests
    // until something changes them.
    SetEnvironmentVariableW(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    SetEnvironmentVariableW(VN_ENV_PACING, VN_PACING_UNPACED);
    SetFormatSettings(sampleRate, channels, bitsPerSample);
}

// The frame number is little-endian in the first eight bytes of a frame, and further bytes are
// zero. With 4-byte frames from frame 100, offset 9 is byte 1 of frame 102. No bytes at all count
// as a valid run.
testing::AssertionResult IsCounterRun(const std::vector<BYTE>& bytes, UINT64 firstFrame, UINT32 frameBytes) {
    if (bytes.size() % frameBytes != 0) return testing::AssertionFailure() << "a part of a frame";
    for (size_t offset = 0; offset < bytes.size(); ++offset) {
        const UINT64 frame = firstFrame + offset / frameBytes;
        const size_t byteInFrame = offset % frameBytes;
        // Without the limit of 8, a wider frame would shift a 64-bit value by 64 or more, which is
        // undefined.
        const BYTE expected = byteInFrame < 8 ? static_cast<BYTE>(frame >> (8 * byteInFrame)) : 0;
        if (bytes[offset] != expected) {
            return testing::AssertionFailure() << "byte " << offset << " of frame " << frame << " is "
                                               << int{bytes[offset]} << ", not " << int{expected};
        }
    }
    return testing::AssertionSuccess();
}

std::vector<BYTE> Concatenate(const std::vector<TestSinkPin::Received>& samples) {
    std::vector<BYTE> all;
    for (const auto& sample : samples) all.insert(all.end(), sample.bytes.begin(), sample.bytes.end());
    return all;
}

void MakePcmType(CMediaTypeRecord* type, DWORD sampleRate, WORD channels, WORD bitsPerSample) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels;
    wave.nSamplesPerSec = sampleRate;
    wave.wBitsPerSample = bitsPerSample;
    wave.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    wave.nAvgBytesPerSec = wave.nBlockAlign * sampleRate;
    ClearMediaType(type);
    MakeAudioMediaType(&wave, type, TRUE);
}

CMediaTypeRecord ReportedFormat(CHalcyraStream* pin) {
    AM_MEDIA_TYPE* reported = nullptr;
    EXPECT_EQ(pin->GetFormat(&reported), S_OK);
    CMediaTypeRecord copy;
    if (reported != nullptr) copy = *reported;
    DestroyMediaType(reported);
    return copy;
}

void MakeExtensibleType(CMediaTypeRecord* type, DWORD sampleRate, WORD channels, WORD bitsPerSample, DWORD mask,
                        const GUID& subFormat) {
    WAVEFORMATEXTENSIBLE wave = {};
    wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.Format.nChannels = channels;
    wave.Format.nSamplesPerSec = sampleRate;
    wave.Format.wBitsPerSample = bitsPerSample;
    wave.Format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    wave.Format.nAvgBytesPerSec = wave.Format.nBlockAlign * sampleRate;
    // Counts only the bytes after the plain header: 40 - 18 = 22.
    wave.Format.cbSize = sizeof wave - sizeof wave.Format;
    wave.Samples.wValidBitsPerSample = bitsPerSample;
    wave.dwChannelMask = mask;
    wave.SubFormat = subFormat;
    ClearMediaType(type);
    MakeAudioMediaType(&wave.Format, type, TRUE);
}

void CaptureTest::SetUp() {
    // Read before the filter is created, so that TearDown can expect the same count once it is
    // gone.
    objectsBefore = ActiveObjectCount;
    HRESULT status = S_OK;
    CRefObject* object = CreateOsprelFilter(nullptr, &status);
    ASSERT_EQ(status, S_OK);
    ASSERT_NE(object, nullptr);
    filter = static_cast<COsprelFilter*>(object);
    // Creation leaves no reference for the caller; this is the one whose release in TearDown must
    // bring the count to zero.
    Filter()->AddRef();
    pin = static_cast<CHalcyraStream*>(filter->StreamPins[0]);
}

void CaptureTest::TearDown() {
    // TearDown runs even when an assertion ended SetUp early, and then there is nothing to
    // release.
    if (filter == nullptr) return;
    EXPECT_EQ(Filter()->Stop(), S_OK);
    if (pin->IsConnected()) {
        pin->Disconnect();
        sink.Disconnect();
    }
    // Samples and the connector still held by the sink could keep references alive and spoil the
    // counts checked below.
    sink.ReleaseHeld();
    sink.connector.reset();
    // Taken before the filter goes, because a count above the fixture's own 1 is the sign that the
    // pin held the device.
    const long deviceReferences = device.refCount;
    EXPECT_EQ(Filter()->Release(), 0u);
    EXPECT_EQ(ActiveObjectCount, objectsBefore);
    // A device the pin held was closed and released with it.
    if (deviceReferences > 1) {
        EXPECT_EQ(device.closeCount, 1);
        EXPECT_EQ(device.refCount, 1);
    }
}

void CaptureTest::Connect() { ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK); }

void CaptureTest::AttachCounterSignal() {
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(pin->EnableCapture(1), S_OK);
}

void CaptureTest::UseDevice(ScriptedDevice* scripted) {
    // The device is a fixture member with its own reference; this second one is for the holder to
    // give up.
    scripted->AddRef();
    ASSERT_TRUE(pin->Device.attach(RecordingDeviceHolder(scripted)));
    ASSERT_EQ(pin->EnableCapture(1), S_OK);
}

testing::AssertionResult CaptureTest::StopWithin(DWORD timeoutMs) {
    // Written by the other thread, and read only after the inner block has ended and joined it. A
    // Stop that returns only after being unblocked still fails, since stopped was settled earlier.
    HRESULT result = E_PENDING;
    bool stopped = false;
    {
        BackgroundCall stop([&] { result = Filter()->Stop(); });
        stopped = stop.ReturnedWithin(timeoutMs);
        if (!stopped) {
            device.WaitForData(0, 0);
            device.Resume();
        }
    }
    if (!stopped) return testing::AssertionFailure() << "Stop did not return";
    if (result != S_OK) return testing::AssertionFailure() << "Stop returned " << std::hex << result;
    return testing::AssertionSuccess();
}

bool CaptureTest::WaitForSilenceOff(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (pin->SilenceOn != 0) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

void MakeCaptureDevice(CCaptureDeviceFilter** filter, CCaptureDeviceStream** pin) {
    HRESULT status = S_OK;
    CRefObject* object = CreateCaptureDevice(nullptr, &status);
    ASSERT_EQ(status, S_OK);
    ASSERT_NE(object, nullptr);
    *filter = static_cast<CCaptureDeviceFilter*>(object);
    static_cast<IBaseFilter*>(*filter)->AddRef();
    *pin = static_cast<CCaptureDeviceStream*>((*filter)->StreamPins[0]);
}
