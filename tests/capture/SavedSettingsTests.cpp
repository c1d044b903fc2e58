// IPersistStream on the capture-device filter: the settings a host saves with its
// project come back in another filter, and a record that is not whole, not ours or
// not valid is refused with nothing changed. Streams are the platform's, on memory.
#include "CaptureDeviceGraph.h"
#include "CaptureFixture.h"

#include <cstring>

namespace {

// Where the record keeps its fields (SavedSettings.h).
constexpr size_t kVersionAt = 4;
constexpr size_t kSizeAt = 6;
constexpr size_t kOpenValueAt = 8;
constexpr size_t kBitsAt = 18;
constexpr size_t kFlagsAt = 24;
constexpr size_t kLevelAt = 44;

ComPtr<IStream> MemoryStream(const std::vector<BYTE>& bytes = {}) {
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), S_OK);
    if (!bytes.empty()) {
        ULONG written = 0;
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
        LARGE_INTEGER start = {};
        EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    }
    return stream;
}

std::vector<BYTE> Contents(IStream* stream) {
    STATSTG stat = {};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER start = {};
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    }
    return bytes;
}

class SavedSettingsTest : public CaptureDeviceInterfaceTest<IPersistStream, IID_IPersistStream, false> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CaptureDeviceInterfaceTest::SetUp());
        mixer_ = InterfaceOf<IAMAudioInputMixer>(Filter(), IID_IAMAudioInputMixer);
        ASSERT_TRUE(mixer_);
    }
    void TearDown() override {
        mixer_.reset();
        CaptureDeviceInterfaceTest::TearDown();
    }
    // What Save writes now.
    std::vector<BYTE> Saved() {
        ComPtr<IStream> stream = MemoryStream();
        EXPECT_EQ(tested->Save(stream.get(), FALSE), S_OK);
        return Contents(stream.get());
    }
    // A filter's settings that differ from the defaults in every field.
    void ChangeEverything() {
        CMediaTypeRecord type;
        MakePcmType(&type, 44100, 1, 24);
        ASSERT_EQ(pin->SetFormat(&type), S_OK);
        ALLOCATOR_PROPERTIES suggestion = {3, 4410 * 3, -1, -1};
        ASSERT_EQ(pin->SuggestAllocatorProperties(&suggestion), S_OK);
        RecordingSourceChoice source;
        source.EndpointId = L"{0.0.1.00000000}.{a-recording-device}";
        ASSERT_EQ(pin->ChooseSource(source), S_OK);
        ASSERT_EQ(mixer_->put_MixLevel(0.25), S_OK);
        ASSERT_EQ(mixer_->put_Enable(FALSE), S_OK);
    }
    ComPtr<IAMAudioInputMixer> mixer_;
};

TEST_F(SavedSettingsTest, AnotherFilterLoadsTheSameSourceFormatBufferLevelAndMute) {
    ASSERT_NO_FATAL_FAILURE(ChangeEverything());
    const std::vector<BYTE> record = Saved();
    ULARGE_INTEGER size = {};
    ASSERT_EQ(tested->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, record.size());

    CCaptureDeviceFilter* other = nullptr;
    CCaptureDeviceStream* otherPin = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeCaptureDevice(&other, &otherPin));
    ComPtr<IBaseFilter> otherFilter;
    otherFilter.attach(static_cast<IBaseFilter*>(other));
    ComPtr<IPersistStream> otherPersist = InterfaceOf<IPersistStream>(otherFilter.get(), IID_IPersistStream);
    ASSERT_EQ(otherPersist->Load(MemoryStream(record).get()), S_OK);
    EXPECT_EQ(otherPersist->IsDirty(), S_FALSE);

    RecordingSourceChoice source;
    ASSERT_EQ(otherPin->CurrentSource(&source), S_OK);
    EXPECT_EQ(source.EndpointId, L"{0.0.1.00000000}.{a-recording-device}");
    EXPECT_TRUE(ReportedFormat(otherPin) == ReportedFormat(pin));
    EXPECT_EQ(otherPin->Format.SampleRate, 44100u);
    EXPECT_EQ(otherPin->Format.Channels, 1);
    EXPECT_EQ(otherPin->Format.BitsPerSample, 24);
    ALLOCATOR_PROPERTIES suggestion = {};
    EXPECT_TRUE(otherPin->CurrentSuggestion(&suggestion));
    EXPECT_EQ(suggestion.cBuffers, 3);
    EXPECT_EQ(suggestion.cbBuffer, 4410 * 3);
    ComPtr<IAMAudioInputMixer> otherMixer = InterfaceOf<IAMAudioInputMixer>(otherFilter.get(), IID_IAMAudioInputMixer);
    double level = 0;
    BOOL enabled = TRUE;
    EXPECT_EQ(otherMixer->get_MixLevel(&level), S_OK);
    EXPECT_EQ(level, 0.25);
    EXPECT_EQ(otherMixer->get_Enable(&enabled), S_OK);
    EXPECT_FALSE(enabled);
    // And it saves what it loaded.
    ComPtr<IStream> again = MemoryStream();
    ASSERT_EQ(otherPersist->Save(again.get(), TRUE), S_OK);
    EXPECT_EQ(Contents(again.get()), record);
    otherMixer.reset();
    otherPersist.reset();
}

TEST_F(SavedSettingsTest, IsDirtyUntilSavedAndAfterAChange) {
    EXPECT_EQ(tested->IsDirty(), S_OK);
    ComPtr<IStream> stream = MemoryStream();
    ASSERT_EQ(tested->Save(stream.get(), TRUE), S_OK);
    EXPECT_EQ(tested->IsDirty(), S_FALSE);
    ASSERT_EQ(mixer_->put_MixLevel(0.5), S_OK);
    EXPECT_EQ(tested->IsDirty(), S_OK);
    CLSID classId = GUID_NULL;
    ASSERT_EQ(tested->GetClassID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_HalcyraCaptureDevice);
}

struct DamageCase {
    const char* name;
    size_t at;        // where a byte is replaced, or kTruncate
    BYTE value;
    HRESULT result;
};

constexpr size_t kTruncate = static_cast<size_t>(-1);

class RefusedRecordTest : public SavedSettingsTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(RefusedRecordTest, IsRefusedAndChangesNothing) {
    const DamageCase& damage = GetParam();
    std::vector<BYTE> record = Saved();
    ASSERT_NO_FATAL_FAILURE(ChangeEverything());
    const std::vector<BYTE> before = Saved();
    if (damage.at == kTruncate) {
        record.pop_back();
    } else {
        record[damage.at] = damage.value;
    }
    EXPECT_EQ(tested->Load(MemoryStream(record).get()), damage.result);
    EXPECT_EQ(Saved(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedRecordTest,
    testing::Values(DamageCase{"Truncated", kTruncate, 0, STG_E_READFAULT},
                    DamageCase{"Foreign", 0, 'X', E_INVALIDARG},
                    DamageCase{"AnotherVersion", kVersionAt, 2, E_INVALIDARG},
                    DamageCase{"ALongerSize", kSizeAt, 200, STG_E_READFAULT},
                    DamageCase{"AShorterSize", kSizeAt, 20, E_INVALIDARG},
                    DamageCase{"AnOddSize", kSizeAt, 55, E_INVALIDARG},
                    DamageCase{"AnUnknownOpenValue", kOpenValueAt, 0x7F, E_INVALIDARG},
                    DamageCase{"SevenBitSamples", kBitsAt, 7, E_INVALIDARG},
                    DamageCase{"UnknownFlags", kFlagsAt, 0x80, E_INVALIDARG},
                    DamageCase{"ALevelAboveOne", kLevelAt + 7, 0x40, E_INVALIDARG}),
    CaseName());

TEST_F(SavedSettingsTest, AnEmptyStreamIsNotARecord) {
    EXPECT_EQ(tested->Load(MemoryStream().get()), STG_E_READFAULT);
}

TEST_F(SavedSettingsTest, LoadsOnlyWhileStoppedAndUnconnected) {
    const std::vector<BYTE> record = Saved();
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(tested->Load(MemoryStream(record).get()), VFW_E_ALREADY_CONNECTED);
    ASSERT_TRUE(SUCCEEDED(Run()));
    EXPECT_EQ(tested->Load(MemoryStream(record).get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(Stop(), S_OK);
}

TEST_F(SavedSettingsTest, WantsAStreamAndAPlaceForTheSize) {
    EXPECT_EQ(tested->Load(nullptr), E_POINTER);
    EXPECT_EQ(tested->Save(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(tested->GetSizeMax(nullptr), E_POINTER);
}

}  // namespace
