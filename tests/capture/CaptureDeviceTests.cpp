// The capture-device class made by its creation function, with its pin connected to a
// test sink: what it adds to the capture filter, through the platform's interfaces
// only, and the device library's test signal as its source.
#include "CaptureDeviceFilter.h"
#include "CaptureDeviceRegistration.h"
#include "CaptureDeviceStream.h"
#include "CaptureFixture.h"
#include "HalcyraControl.h"
#include "HostFormatChoice.h"
#include "MemoryBag.h"
#include "ScopeExit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Fills lVal, the member that belongs to VT_I4, the type passed throughout these tests. The result
// owns no memory and needs no VariantClear.
VARIANT Number(VARTYPE type, LONG value) {
    VARIANT variant;
    VariantInit(&variant);
    variant.vt = type;
    variant.lVal = value;
    return variant;
}

// Gives each test a fresh, unconnected filter and drives its pin against the test sink without a
// graph, so the tests call Connect, Pause and Stop themselves. TearDown goes backwards: stop,
// disconnect both ends, drop the sink's reference, then release the filter and compare the object
// count with that taken before it was made.
class CaptureDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        UseCounterSignal();
        objectsBefore = ActiveObjectCount;
        ASSERT_NO_FATAL_FAILURE(MakeCaptureDevice(&filter, &pin));
    }
    void TearDown() override {
        // The test framework runs TearDown even when SetUp failed, and then there may be no filter
        // to take down.
        if (filter == nullptr) return;
        // Stopping comes first because a pin cannot be disconnected while its filter is paused or
        // running.
        EXPECT_EQ(Filter()->Stop(), S_OK);
        if (pin->IsConnected()) {
            pin->Disconnect();
            sink.Disconnect();
        }
        // The sink may still hold the pin as its connector, also when the pin is no longer
        // connected. That reference would keep the final Release from returning 0.
        sink.connector.reset();
        EXPECT_EQ(Filter()->Release(), 0u);
        EXPECT_EQ(ActiveObjectCount, objectsBefore);
    }

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(filter); }
    // Asks the pin itself rather than the filter. A failed query is recorded but does not end the
    // test, and the pointer returned is then empty.
    template <class T>
    ComPtr<T> PinInterface(REFIID iid) {
        ComPtr<T> itf;
        EXPECT_EQ(static_cast<IPin*>(pin)->QueryInterface(iid, itf.put_void()), S_OK);
        return itf;
    }
    // Hands back the result of Load, so that tests can expect failures; the null second argument
    // means that no error log is given.
    HRESULT LoadFrom(MemoryBag& bag) {
        ComPtr<IPersistPropertyBag> persist;
        EXPECT_EQ(Filter()->QueryInterface(IID_IPersistPropertyBag, persist.put_void()), S_OK);
        return persist->Load(&bag, nullptr);
    }
    FILTER_STATE State() {
        // Starts from a state that no test here expects, so a GetState that wrote nothing would be
        // noticed.
        FILTER_STATE state = State_Running;
        Filter()->GetState(0, &state);
        return state;
    }

    LONG objectsBefore = 0;
    CCaptureDeviceFilter* filter = nullptr;
    CCaptureDeviceStream* pin = nullptr;
    TestSinkPin sink;
};

TEST_F(CaptureDeviceTest, IsItsOwnClassAndASource) {
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(Filter()->QueryInterface(IID_IPersistPropertyBag, persist.put_void()), S_OK);
    CLSID classId = GUID_NULL;
    // Both IPersistPropertyBag and IBaseFilter derive from IPersist, so the class identifier can
    // be asked through either and has to be the same.
    EXPECT_EQ(persist->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_HalcyraCaptureDevice);
    EXPECT_EQ(Filter()->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_HalcyraCaptureDevice);
    ComPtr<IAMFilterMiscFlags> flags;
    ASSERT_EQ(Filter()->QueryInterface(IID_IAMFilterMiscFlags, flags.put_void()), S_OK);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    // The pin's control interfaces still reach the pin through the filter.
    ComPtr<IAMStreamConfig> config;
    EXPECT_EQ(Filter()->QueryInterface(IID_IAMStreamConfig, config.put_void()), S_OK);
}

// The expected code holds for Get and QuerySupported alike; what Set has to return is worked out
// from it in the test.
struct PropertyCase {
    const char* name;
    const GUID* set;
    DWORD id;
    HRESULT expected;
};

class PinCategory : public CaptureDeviceTest, public testing::WithParamInterface<PropertyCase> {};

TEST_P(PinCategory, OnlyTheCategoryIsAnsweredAndNothingCanBeSet) {
    const PropertyCase& c = GetParam();
    ComPtr<IKsPropertySet> properties = PinInterface<IKsPropertySet>(IID_IKsPropertySet);
    GUID category = GUID_NULL;
    DWORD returned = 0;
    EXPECT_EQ(properties->Get(*c.set, c.id, nullptr, 0, &category, sizeof category, &returned), c.expected);
    DWORD support = 0;
    EXPECT_EQ(properties->QuerySupported(*c.set, c.id, &support), c.expected);
    if (c.expected == S_OK) {
        EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
        EXPECT_EQ(returned, sizeof(GUID));
        EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    }
    GUID other = PIN_CATEGORY_PREVIEW;
    // The category can be read but not written, so Set refuses it as an unsupported property. For
    // the other cases the code is the same as for reading.
    EXPECT_EQ(properties->Set(*c.set, c.id, nullptr, 0, &other, sizeof other),
              c.expected == S_OK ? E_PROP_ID_UNSUPPORTED : c.expected);
    // Reads the category again to show that the refused Set left it alone; the null last argument
    // shows that the returned size is optional.
    category = GUID_NULL;
    ASSERT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, nullptr),
              S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
}

// The second case has the right set with a wrong identifier, the third a wrong set with a valid
// identifier, so each error code has a single cause.
INSTANTIATE_TEST_SUITE_P(Properties, PinCategory, testing::Values(
    PropertyCase{"Category", &AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, S_OK},
    PropertyCase{"OtherPinProperty", &AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY + 1, E_PROP_ID_UNSUPPORTED},
    PropertyCase{"OtherSet", &PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, E_PROP_SET_UNSUPPORTED}),
    CaseName());

TEST_F(CaptureDeviceTest, CategoryBuffersAreCheckedBeforeAnythingIsWritten) {
    ComPtr<IKsPropertySet> properties = PinInterface<IKsPropertySet>(IID_IKsPropertySet);
    DWORD returned = 0;
    // A null buffer of length 0 is a question about the size: it succeeds and reports the 16 bytes
    // of a GUID.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, sizeof(GUID));
    BYTE small[8] = {};
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, small, sizeof small, &returned),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    // All eight bytes are still zero, so the short buffer did not receive the first half of the
    // GUID.
    EXPECT_EQ(std::count(small, small + sizeof small, 0), 8);
    // A null buffer that claims 16 bytes is an error, unlike the size question above.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 16, &returned), E_POINTER);
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr), S_OK);
}

// 48000 Hz, 2 channels, 16 bits: 192 bytes a millisecond.
struct SuggestionCase {
    const char* name;
    ALLOCATOR_PROPERTIES suggestion;  // cBuffers, cbBuffer, cbAlign, cbPrefix
};

// The suggestions are made in the pin's starting format, whose frame is 4 bytes, so each case
// breaks one rule and keeps the others.
class RefusedSuggestion : public CaptureDeviceTest, public testing::WithParamInterface<SuggestionCase> {};

TEST_P(RefusedSuggestion, LeavesThePinsOwnBuffers) {
    ComPtr<IAMBufferNegotiation> negotiation = PinInterface<IAMBufferNegotiation>(IID_IAMBufferNegotiation);
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&GetParam().suggestion), E_INVALIDARG);
    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    ALLOCATOR_PROPERTIES agreed = {};
    ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
    // A refused suggestion leaves no part behind: most cases ask for 4 buffers, yet the pin's own
    // 6 are agreed. Their 9600 bytes are 50 ms at 192 bytes a millisecond.
    EXPECT_EQ(agreed.cBuffers, 6);
    EXPECT_EQ(agreed.cbBuffer, 9600);
}

// -1 leaves a value to the pin. 1922 bytes are 480 frames and a half; 380 are 95 whole frames but
// fall short of the 384 that make 2 ms; 384004 is one frame more than 2 s. 0x7FFFFFFC divides by
// 4, so it fails for its size and not for a broken frame. A prefix of -2 is negative without being
// the -1 that means no preference.
INSTANTIATE_TEST_SUITE_P(Suggestions, RefusedSuggestion, testing::Values(
    SuggestionCase{"ZeroSize", {4, 0, -1, -1}},
    SuggestionCase{"PartOfAFrame", {4, 1922, -1, -1}},
    SuggestionCase{"UnderTwoMilliseconds", {4, 380, -1, -1}},
    SuggestionCase{"OverTwoSeconds", {4, 384004, -1, -1}},
    SuggestionCase{"AbsurdSize", {4, 0x7FFFFFFC, -1, -1}},
    SuggestionCase{"NoBuffers", {0, 1920, -1, -1}},
    SuggestionCase{"TooManyBuffers", {65, 1920, -1, -1}},
    SuggestionCase{"AlignmentNotAPowerOfTwo", {4, 1920, 6, -1}},
    SuggestionCase{"NegativePrefix", {4, 1920, -1, -2}}),
    CaseName());

TEST_F(CaptureDeviceTest, ASuggestionBeforeConnectionIsWhatTheAllocatorAgrees) {
    ComPtr<IAMBufferNegotiation> negotiation = PinInterface<IAMBufferNegotiation>(IID_IAMBufferNegotiation);
    ALLOCATOR_PROPERTIES agreed = {};
    // Nothing is agreed until an allocator has been settled, which happens at connection.
    EXPECT_EQ(negotiation->GetAllocatorProperties(&agreed), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(nullptr), E_POINTER);
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    // Three buffers of 1920 bytes, which is 480 frames or 10 ms; alignment and prefix are left to
    // the pin.
    const ALLOCATOR_PROPERTIES tenMilliseconds = {3, 1920, -1, -1};
    ASSERT_EQ(negotiation->SuggestAllocatorProperties(&tenMilliseconds), S_OK);
    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
    EXPECT_EQ(agreed.cBuffers, 3);
    EXPECT_EQ(agreed.cbBuffer, 1920);
    EXPECT_EQ(negotiation->GetAllocatorProperties(nullptr), E_POINTER);

    // The buffers are settled by now, so even a valid suggestion of 20 ms comes too late. The
    // samples below have to stay at 1920 bytes.
    const ALLOCATOR_PROPERTIES later = {6, 3840, -1, -1};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&later), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(20, kHangGuardMs));
    ASSERT_EQ(Filter()->Stop(), S_OK);
    for (const auto& sample : sink.received) {
        EXPECT_EQ(sample.bytes.size(), 1920u);
        // 100000 units of 100 ns are the 10 ms of a 1920-byte buffer, so the time stamps agree
        // with the data.
        EXPECT_EQ(sample.end - sample.start, 100000);
    }
    ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
    EXPECT_EQ(agreed.cbBuffer, 1920);
}

struct PcmChoice {
    DWORD sampleRate;
    WORD channels;
    WORD bits;
};

// Both sizes are in bytes, but of different formats: suggested counts in the format of
// suggestedIn, agreed in that of connectedIn.
struct KeptDurationCase {
    const char* name;
    PcmChoice suggestedIn;
    LONG suggested;
    PcmChoice connectedIn;
    LONG agreed;
};

class SuggestionAcrossFormats : public CaptureDeviceTest, public testing::WithParamInterface<KeptDurationCase> {
protected:
    void SetFormat(const PcmChoice& pcm) {
        ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(IID_IAMStreamConfig);
        CMediaTypeRecord type;
        // A plain PCM block describes at most two channels of 16 bits, so larger formats take the
        // extensible block. Its mask has a bit for each channel: 0xFF for eight, 0x3 for two.
        if (pcm.channels > 2 || pcm.bits > 16) {
            MakeExtensibleType(&type, pcm.sampleRate, pcm.channels, pcm.bits, pcm.channels == 8 ? 0xFF : 0x3);
        } else {
            MakePcmType(&type, pcm.sampleRate, pcm.channels, pcm.bits);
        }
        ASSERT_EQ(config->SetFormat(&type), S_OK);
    }
};

// A suggestion is a length of time: a later format change keeps it, in whole frames of
// the new format, within the 2 ms to 2 s that a suggestion may ask for.
TEST_P(SuggestionAcrossFormats, KeepsItsDurationWithinItsBounds) {
    const KeptDurationCase& test = GetParam();
    ComPtr<IAMBufferNegotiation> negotiation = PinInterface<IAMBufferNegotiation>(IID_IAMBufferNegotiation);
    // The format comes before the suggestion because the bytes are measured in the format current
    // at that moment. Setting the second format afterwards is the change under test.
    ASSERT_NO_FATAL_FAILURE(SetFormat(test.suggestedIn));
    const ALLOCATOR_PROPERTIES suggestion = {-1, test.suggested, -1, -1};
    ASSERT_EQ(negotiation->SuggestAllocatorProperties(&suggestion), S_OK);
    ASSERT_NO_FATAL_FAILURE(SetFormat(test.connectedIn));
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    ALLOCATOR_PROPERTIES agreed = {};
    ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
    EXPECT_EQ(agreed.cbBuffer, test.agreed);
}

// 384 bytes are 2 ms, which at 384000 Hz are 768 frames of 32 bytes. 24576000 bytes are 2 s, which
// at 8000 Hz are 16000 frames of one byte. 1920 bytes are 10 ms, or 441 frames at 44100 Hz. In the
// last case 2 ms are 88.2 frames; 88 would fall below the shortest length allowed, so it is
// rounded up to 89.
INSTANTIATE_TEST_SUITE_P(Changes, SuggestionAcrossFormats, testing::Values(
    KeptDurationCase{"ShortestIntoTheLargestFormat", {48000, 2, 16}, 384, {384000, 8, 32}, 768 * 32},
    KeptDurationCase{"LongestIntoTheSmallestFormat", {384000, 8, 32}, 24576000, {8000, 1, 8}, 16000},
    KeptDurationCase{"TenMillisecondsAtAnotherRate", {48000, 2, 16}, 1920, {44100, 1, 16}, 441 * 2},
    KeptDurationCase{"ShortestAtARateThatDoesNotDivide", {48000, 2, 16}, 384, {44100, 2, 16}, 89 * 4}),
    CaseName());

TEST_F(CaptureDeviceTest, CapabilitiesAreCountedAndIndexedWithThePlatformsCodes) {
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(IID_IAMStreamConfig);
    int count = 0;
    int size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)));
    EXPECT_EQ(config->GetNumberOfCapabilities(nullptr, &size), E_POINTER);
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    // An index equal to the count is the end of the list and gives S_FALSE, which lets a host loop
    // until it sees it; a negative index is an error.
    EXPECT_EQ(config->GetStreamCaps(count, &type, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
    EXPECT_EQ(config->GetStreamCaps(-1, &type, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
    EXPECT_EQ(config->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE*>(&caps)), E_POINTER);
    EXPECT_EQ(config->GetStreamCaps(0, &type, nullptr), E_POINTER);
    // None of the failed calls above may leave a type behind that the caller would have to free.
    EXPECT_EQ(type, nullptr);

    // The library's format for the source comes first: the counter signal's settings.
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 48000u);
    EXPECT_EQ(wave->nChannels, 2);
    // Minimum and maximum are equal because this capability is one fixed format, not a range to
    // choose from.
    EXPECT_EQ(caps.MinimumSampleFrequency, 48000u);
    EXPECT_EQ(caps.MaximumSampleFrequency, 48000u);
    // GetStreamCaps allocates the type together with its format block, and the caller has to free
    // both.
    DestroyMediaType(type);
}

// A choice within one capability: index 1 is the plain block and index 2 the extensible one, while
// index 0 is the library's fixed format.
struct ChosenFormat {
    const char* name;
    int capability;
    DWORD sampleRate;
    WORD channels;
    WORD bits;
    DWORD mask;  // extensible capabilities only
    // The host sets only rate, channels and bits, and leaves the rest of the
    // capability's block as it was.
    bool onlyTheThree = false;
};

class HostChoosesAFormat : public CaptureDeviceTest, public testing::WithParamInterface<ChosenFormat> {};

// As a host does: a capability's type, changed within its ranges, given to SetFormat.
TEST_P(HostChoosesAFormat, TheDeviceDeliversExactlyThatFormat) {
    const ChosenFormat& c = GetParam();
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(IID_IAMStreamConfig);
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps = {};
    ASSERT_EQ(config->GetStreamCaps(c.capability, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.guid, MEDIATYPE_Audio);
    // These checks are on the cases themselves: a choice outside the advertised ranges would say
    // nothing about what a host may ask for.
    ASSERT_GE(c.channels, caps.MinimumChannels);
    ASSERT_LE(c.channels, caps.MaximumChannels);
    ASSERT_GE(c.bits, caps.MinimumBitsPerSample);
    ASSERT_LE(c.bits, caps.MaximumBitsPerSample);
    ASSERT_GE(c.sampleRate, caps.MinimumSampleFrequency);
    ASSERT_LE(c.sampleRate, caps.MaximumSampleFrequency);
    if (c.onlyTheThree) {
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
        // Block align and byte rate are left as they were and no longer fit the three values.
        // SetFormat has to accept the block all the same.
        wave->nSamplesPerSec = c.sampleRate;
        wave->nChannels = c.channels;
        wave->wBitsPerSample = c.bits;
    } else {
        ChooseFormatInType(type, c.sampleRate, c.channels, c.bits, c.mask);
    }
    ASSERT_EQ(config->SetFormat(type), S_OK);
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    // What is delivered: the rest of the block follows from the three.
    ChooseFormatInType(type, c.sampleRate, c.channels, c.bits, c.mask);

    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    // The type is by now the complete one, so for a host that set only the three values this shows
    // that the pin worked out the rest before it offered the type.
    EXPECT_TRUE(sink.connectedType == *type);
    DestroyMediaType(type);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(4, kHangGuardMs));
    ASSERT_EQ(Filter()->Stop(), S_OK);
    // The counter signal numbers its frames: every frame of the chosen size is there.
    const UINT32 frameBytes = c.channels * c.bits / 8;
    // Numbering starts at 0 and has to run on across sample borders, so a lost, doubled or split
    // frame would break it.
    EXPECT_TRUE(IsCounterRun(Concatenate(sink.received), 0, frameBytes));
    const auto& first = sink.received.front();
    // The length has to follow from the bytes: 4410 bytes of 16-bit mono at 44100 Hz, for example,
    // are 2205 frames and last 500000 units, 50 ms.
    EXPECT_EQ(first.end - first.start,
              static_cast<REFERENCE_TIME>(first.bytes.size()) * 10000000 / (frameBytes * c.sampleRate));
}

// The last two cases change only the three values. Mono at 16 bits needs a block align of 2,
// stereo at 32 bits one of 8, and neither is written by the host.
INSTANTIATE_TEST_SUITE_P(Formats, HostChoosesAFormat, testing::Values(
    ChosenFormat{"Mono16Bit44100", 1, 44100, 1, 16, 0},
    ChosenFormat{"Stereo8Bit22050", 1, 22050, 2, 8, 0},
    ChosenFormat{"SixChannelExtensible", 2, 48000, 6, 16, 0x3F},
    ChosenFormat{"Stereo32BitExtensible", 2, 96000, 2, 32, 0x3},
    ChosenFormat{"OnlyRateAndChannelsOfThePlainBlock", 1, 16000, 1, 16, 0, true},
    ChosenFormat{"OnlyRateAndBitsOfTheExtensibleBlock", 2, 44100, 2, 32, 0x3, true}),
    CaseName());

struct RefusedFormat {
    const char* name;
    DWORD sampleRate;
    WORD channels;
    WORD bits;
};

class UndeliverableFormat : public CaptureDeviceTest, public testing::WithParamInterface<RefusedFormat> {};

// The format read back has to be the one the pin started with, not a partly applied or rounded
// version of the refused one.
TEST_P(UndeliverableFormat, IsRefusedAndChangesNothing) {
    const RefusedFormat& c = GetParam();
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(IID_IAMStreamConfig);
    CMediaTypeRecord type;
    MakePcmType(&type, c.sampleRate, c.channels, c.bits);
    EXPECT_EQ(config->SetFormat(&type), E_INVALIDARG);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(current->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 48000u);
    EXPECT_EQ(wave->nChannels, 2);
    EXPECT_EQ(wave->wBitsPerSample, 16);
    DestroyMediaType(current);
}

// Samples of 20 and 12 bits do not fill whole bytes. The two rates fail on either side of the
// range, with channels and bits that are accepted elsewhere.
INSTANTIATE_TEST_SUITE_P(Formats, UndeliverableFormat, testing::Values(
    RefusedFormat{"TwentyBits", 48000, 2, 20},
    RefusedFormat{"BelowTheLowestRate", 500, 2, 16},
    RefusedFormat{"AboveTheHighestRate", 400000, 2, 16},
    RefusedFormat{"TwelveBits", 48000, 1, 12}),
    CaseName());

// The test signal's sine of 997 Hz needs more than 1994 Hz: a type below is refused
// wherever it comes, and the pin stays as it was.
TEST_F(CaptureDeviceTest, ATypeThatTheSourceCannotDeliverIsRefusedAtConnectionAsAtSetFormat) {
    // Set before the source is attached, in place of the counter signal that SetUp chose.
    SetEnvironmentVariableW(VN_ENV_SIGNAL, VN_SIGNAL_SINE);
    // Runs on every way out of the test, including the early return of a failed ASSERT, so later
    // code finds the counter signal again.
    ScopeExit counter([] { UseCounterSignal(); });
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    CMediaTypeRecord refused;
    MakePcmType(&refused, 1000, 2, 16);
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(IID_IAMStreamConfig);
    // This code differs from the E_INVALIDARG of UndeliverableFormat: the pin can describe 1000
    // Hz, but the source attached now cannot deliver it.
    EXPECT_EQ(config->SetFormat(&refused), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(pin->QueryAccept(&refused), S_FALSE);
    EXPECT_EQ(pin->Connect(&sink, &refused), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(pin->IsConnected());
    // After three refusals by different routes the pin still reports its starting rate.
    const CMediaTypeRecord kept = ReportedFormat(pin);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(kept.pbFormat)->nSamplesPerSec, 48000u);

    CMediaTypeRecord delivered;
    // 8000 Hz is well above the 1994 Hz needed, so the same pin takes it without having been
    // reset.
    MakePcmType(&delivered, 8000, 2, 16);
    EXPECT_EQ(pin->QueryAccept(&delivered), S_OK);
    ASSERT_EQ(pin->Connect(&sink, &delivered), S_OK);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(2, kHangGuardMs));
    EXPECT_EQ(Filter()->Stop(), S_OK);
}

// When present is false the property is left out of the bag altogether and value is not used.
struct BagCase {
    const char* name;
    VARIANT value;
    bool present;
    HRESULT expected;
};

class BadBag : public CaptureDeviceTest, public testing::WithParamInterface<BagCase> {};

TEST_P(BadBag, FailsTheLoadAndChangesNothing) {
    MemoryBag bag;
    if (GetParam().present) bag.Put(SourceChoiceProperty, GetParam().value);
    EXPECT_EQ(LoadFrom(bag), GetParam().expected);
    RecordingSourceChoice source;
    ASSERT_EQ(pin->CurrentSource(&source), S_OK);
    // The default device is what a new pin starts with, so a failed Load has not replaced it or
    // set an identifier beside it.
    EXPECT_EQ(source.OpenValue, VN_SOURCE_DEFAULT_DEVICE);
    EXPECT_TRUE(source.EndpointId.empty());
    // Nothing was initialised: a good bag loads afterwards.
    MemoryBag good;
    // Load succeeds just once, as the next bag test shows, so this works because the failed
    // attempt did not count.
    good.Put(SourceChoiceProperty, Number(VT_I4, VN_SOURCE_TEST_SIGNAL));
    EXPECT_EQ(LoadFrom(good), S_OK);
}

// The string is allocated here and belongs to the caller, who frees it with VariantClear.
VARIANT Text(const WCHAR* text) {
    VARIANT variant;
    VariantInit(&variant);
    variant.vt = VT_BSTR;
    variant.bstrVal = SysAllocString(text);
    return variant;
}

// Makes a value of a type that the source property does not accept; 2.0 is refused for its type
// and not rounded to an open value.
VARIANT Real(double value) {
    VARIANT variant;
    VariantInit(&variant);
    variant.vt = VT_R8;
    variant.dblVal = value;
    return variant;
}

// A number has to be a known open value, and 0 is none, although GetSource reports 0 for a source
// with an identifier. A text has to be non-empty. Another type has an error code of its own.
INSTANTIATE_TEST_SUITE_P(Bags, BadBag, testing::Values(
    BagCase{"NoSource", {}, false, E_INVALIDARG},
    BagCase{"ZeroOpenValue", Number(VT_I4, 0), true, E_INVALIDARG},
    BagCase{"UnknownOpenValue", Number(VT_I4, 5), true, E_INVALIDARG},
    BagCase{"OpenValuePastTheLoopbacks", Number(VT_I4, 0x300), true, E_INVALIDARG},
    BagCase{"EmptyIdentifier", Text(L""), true, E_INVALIDARG},
    BagCase{"WrongType", Real(2.0), true, DISP_E_TYPEMISMATCH}),
    CaseName());

TEST_F(CaptureDeviceTest, SaveWritesWhatLoadReadAndLoadComesOnce) {
    MemoryBag bag;
    VARIANT id = Text(L"{0.0.1.00000000}.{made-up}");
    bag.Put(SourceChoiceProperty, id);
    // The bag is read after this, so it works from its own copy of the text.
    VariantClear(&id);
    ASSERT_EQ(LoadFrom(bag), S_OK);
    EXPECT_EQ(LoadFrom(bag), E_UNEXPECTED);
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(Filter()->QueryInterface(IID_IPersistPropertyBag, persist.put_void()), S_OK);
    // InitNew is the other way to initialise the filter, so it too is refused once Load has
    // succeeded.
    EXPECT_EQ(persist->InitNew(), E_UNEXPECTED);
    MemoryBag saved;
    ASSERT_EQ(persist->Save(&saved, TRUE, TRUE), S_OK);
    const VARIANT* written = saved.Find(SourceChoiceProperty);
    ASSERT_NE(written, nullptr);
    // An identifier goes back as text, the type in which Load read it, so a saved bag can be
    // loaded again.
    ASSERT_EQ(written->vt, VT_BSTR);
    EXPECT_STREQ(written->bstrVal, L"{0.0.1.00000000}.{made-up}");
    EXPECT_EQ(persist->Save(nullptr, TRUE, TRUE), E_POINTER);
    EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);
}

// An identifier that names no active device stands for an endpoint gone by Pause: the
// filter pauses, and its stream ends at once with nothing delivered.
TEST_F(CaptureDeviceTest, AnEndpointThatIsGoneEndsTheStreamAtPauseAndALaterPauseTriesAgain) {
    MemoryBag bag;
    VARIANT id = Text(L"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}");
    bag.Put(SourceChoiceProperty, id);
    VariantClear(&id);
    ASSERT_EQ(LoadFrom(bag), S_OK);
    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    // The second round shows that the failure is not remembered: Pause tries the device afresh and
    // a second end of stream arrives, so the count equals the attempt.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(Filter()->Pause(), S_OK);
        EXPECT_EQ(State(), State_Paused);
        // The end of the stream may arrive after Pause has returned, so the count is polled until
        // the time limit instead of being read once.
        for (const DWORD start = GetTickCount(); sink.endOfStreamCount < attempt && GetTickCount() - start < kHangGuardMs;) {
            Sleep(1);
        }
        EXPECT_EQ(sink.endOfStreamCount, attempt);
        EXPECT_EQ(sink.receiveCount, 0);
        ASSERT_EQ(Filter()->Stop(), S_OK);
    }

    // Still usable: another source records.
    ComPtr<IDeviceAttach> attach = PinInterface<IDeviceAttach>(IID_IDeviceAttach);
    // Attaching by open value replaces the missing endpoint, and the connection made above stays
    // in use.
    ASSERT_EQ(attach->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    ASSERT_EQ(Filter()->Pause(), S_OK);
    ASSERT_TRUE(sink.WaitForReceives(2, kHangGuardMs));
    // The value is a valid source, so the refusal comes from the filter's state: the source can
    // change only while it is stopped.
    EXPECT_EQ(attach->AttachDevice(VN_SOURCE_WAV_FILE), VFW_E_NOT_STOPPED);
    ASSERT_EQ(Filter()->Stop(), S_OK);
    // The filter is stopped again here, so these two fail for their values and not for the state.
    EXPECT_EQ(attach->AttachDevice(0), E_INVALIDARG);
    EXPECT_EQ(attach->AttachDevice(5), E_INVALIDARG);
}

TEST_F(CaptureDeviceTest, CaptureSwitchedOffStillRefusesPause) {
    ComPtr<ICaptureEnable> enable = PinInterface<ICaptureEnable>(IID_ICaptureEnable);
    ASSERT_EQ(enable->EnableCapture(0), S_OK);
    ASSERT_EQ(pin->AttachDevice(VN_SOURCE_TEST_SIGNAL), S_OK);
    // Repeated after the source is attached, so that capture is off at Pause whatever attaching
    // did to the switch.
    ASSERT_EQ(enable->EnableCapture(0), S_OK);
    ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
    EXPECT_EQ(Filter()->Pause(), E_NOTIMPL);
    // A refused Pause must not leave the filter half way: it still reports that it is stopped.
    EXPECT_EQ(State(), State_Stopped);
}

TEST(CaptureDeviceInstances, FixedSourcesFirstThenEndpointsThenLoopbacksWithDistinctNames) {
    // The first list holds recording endpoints, the second playback endpoints that are offered as
    // loopbacks. Several names are chosen to collide with each other, with a fixed source or with
    // a numbered name.
    const std::vector<CaptureDeviceInstance> instances = CaptureDeviceInstances(
        {{L"id-a", L"Microphone"}, {L"id-b", L"Microphone"}, {L"id-c", L"test signal"}, {L"id-d", L"Microphone #2"},
         {L"id-e", L"what you hear: Speakers"}},
        {{L"id-f", L"Speakers"}, {L"id-g", L"Headphones"}});
    // A name already taken gets a number. The device called "Microphone #2" finds that name given
    // to the second "Microphone" and becomes "Microphone #2 #2". The loopback of "Speakers" gives
    // way in the same manner to a recording device that already bears its full name.
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"Varnock Halcyra (default recording device)", L""},
        {L"Varnock Halcyra (test signal)", L""},
        {L"Varnock Halcyra (WAV replay)", L""},
        {L"Varnock Halcyra (what you hear)", L""},
        {L"Varnock Halcyra (Microphone)", L"id-a"},
        {L"Varnock Halcyra (Microphone #2)", L"id-b"},
        {L"Varnock Halcyra (test signal #2)", L"id-c"},
        {L"Varnock Halcyra (Microphone #2 #2)", L"id-d"},
        {L"Varnock Halcyra (what you hear: Speakers)", L"id-e"},
        {L"Varnock Halcyra (what you hear: Speakers #2)", L"id-f"},
        {L"Varnock Halcyra (what you hear: Headphones)", L"id-g"},
    };
    // Checked before the loop, which would otherwise read past the end of a shorter list.
    ASSERT_EQ(instances.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(instances[index].FriendlyName, expected[index].first);
        EXPECT_EQ(instances[index].Source.EndpointId, expected[index].second);
    }
    // The four fixed sources carry an open value and an empty identifier, while the endpoints
    // after them are told apart by identifier.
    EXPECT_EQ(instances[0].Source.OpenValue, VN_SOURCE_DEFAULT_DEVICE);
    EXPECT_EQ(instances[1].Source.OpenValue, VN_SOURCE_TEST_SIGNAL);
    EXPECT_EQ(instances[2].Source.OpenValue, VN_SOURCE_WAV_FILE);
    EXPECT_EQ(instances[3].Source.OpenValue, VN_SOURCE_LOOPBACK);
}

}  // namespace
