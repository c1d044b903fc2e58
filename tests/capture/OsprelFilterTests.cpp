#include "CaptureFixture.h"
#include "ClassOverride.h"
#include "Event.h"
#include "GatedAllocator.h"
#include "GrabberGraph.h"
#include "OsprelFilterRegistration.h"
#include "WavFileWriter.h"

#include <atomic>
#include <cstring>
#include <map>
#include <sstream>


namespace {

// The references on the filter, read without changing them.
ULONG FilterReferences(IBaseFilter* filter) {
    // Release returns the count left after it, so the pair yields the number held before. The
    // caller must hold a reference, or the Release would destroy the filter, and no other thread
    // may change the count meanwhile.
    filter->AddRef();
    return filter->Release();
}

struct RoutedCase {
    const char* name;
    const IID* iid;
};

class FilterRoutingTest : public CaptureTest, public testing::WithParamInterface<RoutedCase> {};

TEST_P(FilterRoutingTest, ThePinAnswersForTheFilterAndCountsOnIt) {
    const IID& iid = *GetParam().iid;
    const ULONG before = FilterReferences(Filter());
    ComPtr<IUnknown> throughFilter;
    ASSERT_EQ(Filter()->QueryInterface(iid, throughFilter.put_void()), S_OK);
    // One query adds one reference to the filter, whichever object was asked, so the pin's
    // references are held on the filter.
    EXPECT_EQ(FilterReferences(Filter()), before + 1);
    ComPtr<IUnknown> throughPin;
    ASSERT_EQ(static_cast<IPin*>(pin)->QueryInterface(iid, throughPin.put_void()), S_OK);
    EXPECT_EQ(throughFilter.get(), throughPin.get());
    EXPECT_EQ(FilterReferences(Filter()), before + 2);

    // Queries on the interface are the pin's: it is an IPin and no filter.
    ComPtr<IBaseFilter> notAFilter;
    EXPECT_EQ(throughFilter->QueryInterface(IID_IBaseFilter, notAFilter.put_void()), E_NOINTERFACE);
    EXPECT_EQ(notAFilter.get(), nullptr);
    ComPtr<IPin> asPin;
    ASSERT_EQ(throughFilter->QueryInterface(IID_IPin, asPin.put_void()), S_OK);
    EXPECT_EQ(asPin.get(), static_cast<IPin*>(pin));

    throughFilter.reset();
    throughPin.reset();
    asPin.reset();
    EXPECT_EQ(FilterReferences(Filter()), before);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, FilterRoutingTest, testing::Values(
    RoutedCase{"CaptureEnable", &IID_ICaptureEnable},
    RoutedCase{"DeviceAttach", &IID_IDeviceAttach},
    RoutedCase{"StreamConfig", &IID_IAMStreamConfig},
    RoutedCase{"SilenceControl", &IID_ISilenceControl}),
    CaseName());

TEST_F(CaptureTest, TheFilterItselfOffersNoPinInterface) {
    const ULONG before = FilterReferences(Filter());
    for (const IID* iid : {&IID_IPin, &IID_IQualityControl}) {
        // Starts as a pointer that is not null, so the check after the call shows that a refused
        // query clears it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(Filter()->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup}) {
        ComPtr<IUnknown> offered;
        EXPECT_EQ(Filter()->QueryInterface(*iid, offered.put_void()), S_OK);
    }
    EXPECT_EQ(Filter()->QueryInterface(IID_IAMStreamConfig, nullptr), E_POINTER);
    EXPECT_EQ(FilterReferences(Filter()), before);
}

TEST_F(CaptureTest, TheFilterHasItsOneNamedPin) {
    CLSID classId = {};
    EXPECT_EQ(Filter()->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_OsprelFilter);
    EXPECT_EQ(filter->CountPins(), 1);
    EXPECT_EQ(filter->PinAt(0), pin);

    ComPtr<IPin> found;
    // Pin ids count from one, while PinAt counts from 0.
    ASSERT_EQ(Filter()->FindPin(L"1", found.put()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IPin*>(pin));
    LPWSTR id = nullptr;
    ASSERT_EQ(found->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"1");
    CoTaskMemFree(id);
    PIN_INFO info = {};
    ASSERT_EQ(found->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Varnock Halcyra Stream");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(info.pFilter, Filter());
    info.pFilter->Release();
}

TEST_F(CaptureTest, ItsOwnMovieSetupRegistersNothing) {
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(Filter()->QueryInterface(IID_IAMovieSetup, setup.put_void()), S_OK);
    EXPECT_EQ(setup->Register(), S_FALSE);
    EXPECT_EQ(setup->Unregister(), S_FALSE);
}

TEST(OsprelFilterCreation, CountsTheFilterAndItsPinUntilTheLastRelease) {
    const LONG before = ActiveObjectCount;
    HRESULT status = S_OK;
    CRefObject* object = CreateOsprelFilter(nullptr, &status);
    ASSERT_EQ(status, S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ActiveObjectCount, before + 2);
    ComPtr<IBaseFilter> created;
    // A new object has no reference, so this query takes the first one and later releases can
    // destroy it.
    ASSERT_EQ(object->InnerQueryInterface(IID_IBaseFilter, created.put_void()), S_OK);
    ComPtr<IDeviceAttach> attach;
    ASSERT_EQ(created.query(IID_IDeviceAttach, &attach), S_OK);
    created.reset();
    // The attach pointer belongs to the pin but counts on the filter, so it keeps both alive.
    EXPECT_EQ(ActiveObjectCount, before + 2);
    attach.reset();
    EXPECT_EQ(ActiveObjectCount, before);
}

TEST(OsprelFilterRegistration, DescribesOneOutputPinOfAnyAudio) {
    EXPECT_STREQ(OsprelFilterDisplayName, L"Varnock Halcyra Filter");
    const FilterSetup& setup = OsprelFilterSetup;
    EXPECT_EQ(*setup.ClassId, CLSID_OsprelFilter);
    // Written out in full, so that a changed class id fails here; comparing the shared constant
    // with itself could not show it.
    const CLSID expectedClass = {0x06A36817, 0x74C9, 0x4039, {0xAC, 0x0D, 0x1D, 0xCB, 0x65, 0x12, 0xA7, 0x14}};
    EXPECT_EQ(CLSID_OsprelFilter, expectedClass);
    // Compares the pointers and not the text: both names are the same string in memory.
    EXPECT_EQ(setup.Name, OsprelFilterDisplayName);
    EXPECT_EQ(setup.Merit, 0x00400000u);
    ASSERT_EQ(setup.PinCount, 1u);
    const REGFILTERPINS& pins = *setup.Pins;
    EXPECT_STREQ(pins.strName, L"Output");
    EXPECT_FALSE(pins.bRendered);
    EXPECT_TRUE(pins.bOutput);
    EXPECT_FALSE(pins.bZero);
    EXPECT_FALSE(pins.bMany);
    EXPECT_EQ(*pins.clsConnectsToFilter, CLSID_NULL);
    EXPECT_STREQ(pins.strConnectsToPin, L"Input");
    ASSERT_EQ(pins.nMediaTypes, 1u);
    EXPECT_EQ(*pins.lpMediaType->clsMajorType, MEDIATYPE_Audio);
    EXPECT_EQ(*pins.lpMediaType->clsMinorType, CLSID_NULL);
}

// The filter in the platform's filter graph, its pin connected to the platform's
// sample grabber, which passes the samples on to the platform's null renderer.
class GrabberGraphTest : public CaptureTest, public GrabberGraph {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(BuildGraph(Filter()));
    }
    void TearDown() override {
        ReleaseGraph(Filter());
        CaptureTest::TearDown();
    }
    void ConnectWithOfferedType() { ConnectToGrabber(pin); }
    // Connected with the type the pin offers, to read from the counter signal.
    void ConnectToTheCounterSignal() {
        ASSERT_NO_FATAL_FAILURE(ConnectWithOfferedType());
        UseCounterSignal();
        ASSERT_NO_FATAL_FAILURE(AttachCounterSignal());
    }
    CMediaTypeRecord GrabberConnectionType() {
        CMediaTypeRecord type;
        EXPECT_EQ(grabberInput->ConnectionMediaType(&type), S_OK);
        return type;
    }
    CMediaTypeRecord PinConnectionType() {
        CMediaTypeRecord type;
        EXPECT_EQ(static_cast<IPin*>(pin)->ConnectionMediaType(&type), S_OK);
        return type;
    }
    // Both ends of the connection name each other.
    testing::AssertionResult ConnectedToTheGrabber() {
        ComPtr<IPin> peer, back;
        if (static_cast<IPin*>(pin)->ConnectedTo(peer.put()) != S_OK) {
            return testing::AssertionFailure() << "the pin is not connected";
        }
        if (grabberInput->ConnectedTo(back.put()) != S_OK) {
            return testing::AssertionFailure() << "the grabber is not connected";
        }
        if (peer.get() != grabberInput.get() || back.get() != static_cast<IPin*>(pin)) {
            return testing::AssertionFailure() << "connected elsewhere";
        }
        return testing::AssertionSuccess();
    }
    // The connection made with the default format is still in place, on both ends.
    void ExpectTheConnectionKept(const CMediaTypeRecord& connected) {
        EXPECT_TRUE(ConnectedToTheGrabber());
        EXPECT_TRUE(PinConnectionType() == connected);
        EXPECT_TRUE(GrabberConnectionType() == connected);
        EXPECT_EQ(pin->Format.SampleRate, 48000u);
        EXPECT_EQ(pin->Format.Channels, 2);
        EXPECT_EQ(pin->Format.BufferBytes, 9600u);
    }
    // Runs the graph until a few more samples have passed the grabber, then stops it.
    void RunUntilDelivered() {
        const int before = grabbed.count;
        ASSERT_TRUE(SUCCEEDED(Control()->Run()));
        EXPECT_TRUE(grabbed.WaitFor(before + 3, kHangGuardMs)) << "nothing was delivered";
        ASSERT_EQ(Control()->Stop(), S_OK);
    }
};

TEST_F(GrabberGraphTest, TheGrabbersCallbackSeesTheDeviceBytes) {
    ConnectWithOfferedType();
    CMediaTypeRecord offered;
    ASSERT_EQ(pin->BuildMediaType(&offered), S_OK);
    EXPECT_TRUE(GrabberConnectionType() == offered);
    UseCounterSignal();
    AttachCounterSignal();

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.query(IID_IMediaControl, &control), S_OK);
    // S_FALSE while the renderer has not yet had its first sample.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(grabbed.WaitFor(10, kHangGuardMs));
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_TRUE(IsCounterRun(Concatenate(grabbed.samples), 0, 4));
    REFERENCE_TIME expectedStart = 0;
    for (const auto& sample : grabbed.samples) {
        EXPECT_EQ(sample.bytes.size(), 9600u);
        EXPECT_EQ(sample.start, expectedStart);
        EXPECT_EQ(sample.end, expectedStart + 500000);
        expectedStart = sample.end;
    }
}

TEST_F(GrabberGraphTest, ANewFormatWhileStoppedReconnectsThroughTheGraph) {
    ConnectWithOfferedType();
    CMediaTypeRecord mono;
    MakePcmType(&mono, 44100, 1, 16);
    ASSERT_EQ(pin->SetFormat(&mono), S_OK);
    EXPECT_TRUE(GrabberConnectionType() == mono);
    EXPECT_TRUE(pin->ConnectionType == mono);
    // The reconnection agreed a new allocator.
    EXPECT_EQ(pin->Format.BufferBytes, 4410u);
}

TEST_F(GrabberGraphTest, ATypeThePeerRefusesIsReportedAndTheConnectionKept) {
    ConnectWithOfferedType();
    const CMediaTypeRecord connected = PinConnectionType();
    // From now on the grabber takes video only.
    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    ASSERT_EQ(grabber->SetMediaType(&video), S_OK);
    CMediaTypeRecord mono;
    MakePcmType(&mono, 44100, 1, 16);
    EXPECT_EQ(pin->SetFormat(&mono), VFW_E_TYPE_NOT_ACCEPTED);
    ExpectTheConnectionKept(connected);
}

// Every allocator of the graph is one that refuses buffers larger than the default
// format's, so a faster format passes the peer's QueryAccept but cannot be connected.
class CappedAllocatorGraphTest : public GrabberGraphTest {
protected:
    void SetUp() override {
        capped.largestBuffer = 9600;
        ASSERT_EQ(memoryAllocator.Registered(), S_OK);
        GrabberGraphTest::SetUp();
    }

    GatedAllocator capped;
    ClassOverride memoryAllocator{CLSID_MemoryAllocator, &capped};
};

TEST_F(CappedAllocatorGraphTest, AConnectionThatCannotBeMadeWithTheNewFormatBringsTheOldOneBack) {
    ASSERT_NO_FATAL_FAILURE(ConnectToTheCounterSignal());
    ASSERT_GT(capped.setPropertiesCount, 0) << "the pin does not use the platform's allocator class";
    const CMediaTypeRecord connected = PinConnectionType();
    CMediaTypeRecord faster;
    MakePcmType(&faster, 96000, 2, 16);
    EXPECT_TRUE(FAILED(pin->SetFormat(&faster)));
    ExpectTheConnectionKept(connected);
    ASSERT_NO_FATAL_FAILURE(RunUntilDelivered());
}

TEST_F(GrabberGraphTest, TheTypeInUseIsTakenOverWithoutAReconnection) {
    ConnectWithOfferedType();
    const CMediaTypeRecord connected = pin->ConnectionType;
    // The format model is put out of step; SetFormat with the connection's own type
    // brings it back. A reconnection would agree the buffer size anew.
    pin->Format.SampleRate = 8000;
    // A value no format here would give, so finding it again shows that no allocator was agreed; a
    // reconnection would have brought back 9600.
    pin->Format.BufferBytes = 1234;
    CMediaTypeRecord same = connected;
    ASSERT_EQ(pin->SetFormat(&same), S_OK);
    EXPECT_EQ(pin->Format.SampleRate, 48000u);
    EXPECT_EQ(pin->Format.BufferBytes, 1234u);
    EXPECT_TRUE(GrabberConnectionType() == connected);
}

struct SetFormatCase {
    const char* name;
    void (*make)(CMediaTypeRecord*);
    HRESULT result;
};

void MakeNoBlockType(CMediaTypeRecord* type) {
    ClearMediaType(type);
    type->majortype = MEDIATYPE_Audio;
    type->subtype = MEDIASUBTYPE_PCM;
    type->formattype = FORMAT_WaveFormatEx;
}

class SetFormatInGraphTest : public GrabberGraphTest, public testing::WithParamInterface<SetFormatCase> {};

// A refused type changes nothing; a served one gets a new connection with the pin's own
// block, its alignment and byte rate derived from rate, channels and bits. Either way the
// graph delivers afterwards and takes the default format back.
TEST_P(SetFormatInGraphTest, RefusesWhatCannotStreamAndServesTheRest) {
    const SetFormatCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ConnectToTheCounterSignal());
    const CMediaTypeRecord connected = PinConnectionType();
    const CMediaTypeRecord offered = ReportedFormat(pin);
    CMediaTypeRecord type;
    c.make(&type);

    EXPECT_EQ(pin->SetFormat(&type), c.result);
    const CMediaTypeRecord reported = ReportedFormat(pin);
    if (FAILED(c.result)) {
        EXPECT_TRUE(reported == offered);
        ExpectTheConnectionKept(connected);
    } else {
        const WAVEFORMATEX& asked = *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        const WAVEFORMATEX& now = *reinterpret_cast<const WAVEFORMATEX*>(reported.pbFormat);
        EXPECT_EQ(now.nSamplesPerSec, asked.nSamplesPerSec);
        EXPECT_EQ(now.nChannels, asked.nChannels);
        EXPECT_EQ(now.wBitsPerSample, asked.wBitsPerSample);
        EXPECT_EQ(now.nAvgBytesPerSec, asked.nSamplesPerSec * asked.nChannels * asked.wBitsPerSample / 8);
        EXPECT_TRUE(PinConnectionType() == reported);
    }
    EXPECT_TRUE(ConnectedToTheGrabber());
    EXPECT_TRUE(GrabberConnectionType() == PinConnectionType());
    ASSERT_NO_FATAL_FAILURE(RunUntilDelivered());
    CMediaTypeRecord standard;
    MakePcmType(&standard, 48000, 2, 16);
    EXPECT_EQ(pin->SetFormat(&standard), S_OK);
    EXPECT_TRUE(GrabberConnectionType() == standard);
}

INSTANTIATE_TEST_SUITE_P(Table, SetFormatInGraphTest, testing::Values(
    SetFormatCase{"RateZero", [](CMediaTypeRecord* t) { MakePcmType(t, 0, 2, 16); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"RateOne", [](CMediaTypeRecord* t) { MakePcmType(t, 1, 2, 16); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"RateFourBillion", [](CMediaTypeRecord* t) { MakePcmType(t, 4000000000u, 2, 16); },
                  VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"RateAboveTheLibrarysRange", [](CMediaTypeRecord* t) { MakePcmType(t, 384001, 2, 16); },
                  VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"ZeroBits", [](CMediaTypeRecord* t) { MakePcmType(t, 48000, 2, 0); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"FourBitMono", [](CMediaTypeRecord* t) { MakePcmType(t, 48000, 1, 4); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"TwentyBits", [](CMediaTypeRecord* t) { MakePcmType(t, 48000, 2, 20); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"ZeroChannels", [](CMediaTypeRecord* t) { MakePcmType(t, 48000, 0, 16); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"NineChannels", [](CMediaTypeRecord* t) { MakePcmType(t, 48000, 9, 16); }, VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"FloatSamples",
                  [](CMediaTypeRecord* t) {
                      MakeExtensibleType(t, 48000, 2, 32, 0x3, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
                  },
                  VFW_E_TYPE_NOT_ACCEPTED},
    SetFormatCase{"NoFormatBlock", MakeNoBlockType, VFW_E_TYPE_NOT_ACCEPTED},
    // Refused as no PCM at all, before the format is looked at.
    SetFormatCase{"FloatTag",
                  [](CMediaTypeRecord* t) {
                      MakePcmType(t, 48000, 2, 32);
                      reinterpret_cast<WAVEFORMATEX*>(t->pbFormat)->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
                  },
                  E_INVALIDARG},
    SetFormatCase{"LowestRate", [](CMediaTypeRecord* t) { MakePcmType(t, 1000, 1, 8); }, S_OK},
    SetFormatCase{"HighestRate", [](CMediaTypeRecord* t) { MakePcmType(t, 384000, 2, 16); }, S_OK},
    SetFormatCase{"EightChannels32Bits", [](CMediaTypeRecord* t) { MakeExtensibleType(t, 48000, 8, 32, 0x63F); },
                  S_OK},
    // A host that changed only the rate of a capability's type, not its byte rate.
    SetFormatCase{"OnlyTheRateChanged",
                  [](CMediaTypeRecord* t) {
                      MakePcmType(t, 48000, 2, 16);
                      reinterpret_cast<WAVEFORMATEX*>(t->pbFormat)->nSamplesPerSec = 16000;
                  },
                  S_OK}),
    CaseName());

constexpr DWORD kRaceMs = 3000;

// One thread changes the format back and forth while another runs and stops the graph.
// Every answer must be true: after the race the pin is connected with the type of the
// last call that said S_OK, and the graph still delivers.
TEST_F(GrabberGraphTest, FormatChangesRacingRunAndStopKeepTheConnectionTheyReport) {
    ASSERT_NO_FATAL_FAILURE(ConnectToTheCounterSignal());
    CMediaTypeRecord formats[2];
    MakePcmType(&formats[0], 48000, 2, 16);
    MakePcmType(&formats[1], 44100, 1, 16);
    CMediaTypeRecord reported = PinConnectionType();
    Control();

    std::atomic<bool> racing{true};
    std::map<HRESULT, int> runs;
    std::thread runner([&] {
        while (racing) {
            ++runs[control->Run()];
            Sleep(5);
            control->Stop();
        }
    });
    std::map<HRESULT, int> answers;
    int disconnectedBySuccess = 0;
    int changes = 0;
    const DWORD start = GetTickCount();
    for (int i = 0; GetTickCount() - start < kRaceMs; ++i) {
        CMediaTypeRecord& format = formats[i % 2];
        const HRESULT hr = pin->SetFormat(&format);
        ++answers[hr];
        if (hr != S_OK) continue;
        if (reported != format) ++changes;
        reported = format;
        if (!pin->IsConnected()) ++disconnectedBySuccess;
    }
    racing = false;
    runner.join();

    std::ostringstream told;
    for (const auto& answer : answers) {
        told << std::hex << "0x" << answer.first << std::dec << ": " << answer.second << "; ";
    }
    SCOPED_TRACE("SetFormat answered " + told.str());
    int ran = 0;
    for (const auto& run : runs) {
        EXPECT_TRUE(SUCCEEDED(run.first)) << "Run gave 0x" << std::hex << run.first << std::dec << ", " << run.second
                                          << " times";
        ran += run.second;
    }
    // Both threads had their turns: the graph ran, and the format changed in between.
    EXPECT_GT(ran, 10);
    EXPECT_GT(changes, 10);
    EXPECT_EQ(disconnectedBySuccess, 0);
    ASSERT_TRUE(ConnectedToTheGrabber());
    EXPECT_TRUE(PinConnectionType() == reported);
    EXPECT_TRUE(GrabberConnectionType() == reported);
    EXPECT_EQ(pin->Format.SampleRate, reinterpret_cast<const WAVEFORMATEX*>(reported.pbFormat)->nSamplesPerSec);
    ASSERT_NO_FATAL_FAILURE(RunUntilDelivered());
}

// A replay of a quarter of a second, frame i carrying the number i as the counter
// signal does: all of it passes the grabber, and then the platform's renderer reports
// the end of the stream to the graph.
TEST_F(GrabberGraphTest, TheEndOfAReplayCompletesTheGraph) {
    ConnectWithOfferedType();
    constexpr UINT32 kFrames = 12000;
    std::vector<BYTE> frames(kFrames * 4);
    for (UINT32 i = 0; i < kFrames; ++i) std::memcpy(&frames[i * 4], &i, 4);
    const std::wstring path = TemporaryPath(L"replay.wav");
    ASSERT_TRUE(WriteWavFile(path, PlainPcm(2, 48000, 16), frames));
    UseCounterSignal();
    SetEnvironmentVariableW(L"VNINTRFC_WAV_FILE", path.c_str());
    const HRESULT attached = pin->AttachDevice(VN_SOURCE_WAV_FILE);
    SetEnvironmentVariableW(L"VNINTRFC_WAV_FILE", nullptr);
    ASSERT_EQ(attached, S_OK);
    ASSERT_EQ(pin->EnableCapture(1), S_OK);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.query(IID_IMediaEvent, &events), S_OK);

    ASSERT_TRUE(SUCCEEDED(Control()->Run()));
    long code = 0;
    EXPECT_EQ(events->WaitForCompletion(kHangGuardMs, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(Control()->Stop(), S_OK);
    DeleteFileW(path.c_str());

    const std::vector<BYTE> delivered = Concatenate(grabbed.samples);
    EXPECT_EQ(delivered.size(), frames.size());
    EXPECT_TRUE(IsCounterRun(delivered, 0, 4));
    ASSERT_FALSE(grabbed.samples.empty());
    EXPECT_EQ(grabbed.samples.back().end, 2500000);
}

}  // namespace
