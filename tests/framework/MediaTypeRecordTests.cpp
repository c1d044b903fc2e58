/*
 * Checks how a media type record owns its format block and its pUnk reference, how two types
 * compare or match a pattern, and how a wave format is turned into a media type. AudioRecord and
 * GiveFormat build records with a block of chosen bytes, and CountedUnknown turns reference
 * handling into a number the tests can read. Ownership is checked by comparing pointers and counts
 * before and after a copy, an assignment or a clear. The free functions are tested on plain
 * AM_MEDIA_TYPE structs as well, which have no destructor to tidy up after them.
 */
#include "MediaTypeRecord.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const GUID kOtherGuid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// A counted unknown for the pUnk ownership rules.
class CountedUnknown : public IUnknown {
public:
    // Starts at 1 for the stack object itself. Release does not delete at zero, so the count can
    // still be read after a record has let go.
    long refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

// ASSERT_NE needs a void function and returns only from this helper. If the reservation fails, the
// test is marked as failed but the caller carries on with a record that has no block.
void GiveFormat(CMediaTypeRecord& record, std::vector<BYTE> bytes) {
    BYTE* block = record.ReserveFormat(static_cast<ULONG>(bytes.size()));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, bytes.data(), bytes.size());
}

CMediaTypeRecord AudioRecord(std::vector<BYTE> bytes = {1, 2, 3, 4}) {
    CMediaTypeRecord record;
    record.majortype = MEDIATYPE_Audio;
    record.subtype = MEDIASUBTYPE_PCM;
    record.formattype = FORMAT_WaveFormatEx;
    // An empty vector skips the reservation, which leaves a format type with cbFormat 0 and a null
    // block. Several tests need exactly that combination.
    if (!bytes.empty()) GiveFormat(record, bytes);
    return record;
}

// The numbers agree with each other: 6 channels of 2 bytes give a block of 12, the mask 0x3F has
// six bits set, and cbSize 22 is the 40-byte structure less the 18 bytes of WAVEFORMATEX.
WAVEFORMATEXTENSIBLE ExtensibleWave() {
    WAVEFORMATEXTENSIBLE wave = {};
    wave.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wave.Format.nChannels = 6;
    wave.Format.nSamplesPerSec = 48000;
    wave.Format.wBitsPerSample = 16;
    wave.Format.nBlockAlign = 12;
    wave.Format.nAvgBytesPerSec = 12 * 48000;
    wave.Format.cbSize = 22;
    wave.Samples.wValidBitsPerSample = 16;
    wave.dwChannelMask = 0x3F;
    wave.SubFormat = kOtherGuid;
    return wave;
}

TEST(MediaTypeRecord, NewRecordIsTheEmptyDefault) {
    CMediaTypeRecord record;
    EXPECT_EQ(record.majortype, GUID_NULL);
    EXPECT_EQ(record.subtype, GUID_NULL);
    EXPECT_EQ(record.formattype, GUID_NULL);
    EXPECT_TRUE(record.bFixedSizeSamples);
    EXPECT_FALSE(record.bTemporalCompression);
    EXPECT_EQ(record.lSampleSize, 1u);
    EXPECT_EQ(record.cbFormat, 0u);
    EXPECT_EQ(record.pbFormat, nullptr);
    EXPECT_EQ(record.pUnk, nullptr);
}

TEST(MediaTypeRecord, CopiesAreDeepAndHoldTheirOwnReference) {
    CountedUnknown unknown;
    CMediaTypeRecord source = AudioRecord({9, 8, 7});
    source.pUnk = &unknown;
    // Writing pUnk directly counts nothing, so the reference that the record will release later is
    // added by hand. The count runs 1, 2 here, 3 with the copy, 4 with the assigned record, 3 once
    // that one is overwritten, and 2 after the inner scope.
    unknown.AddRef();
    {
        CMediaTypeRecord copy(source);
        EXPECT_EQ(unknown.refs, 3);
        EXPECT_NE(copy.pbFormat, source.pbFormat);
        EXPECT_TRUE(copy == source);
        CMediaTypeRecord assigned;
        assigned = source;
        EXPECT_EQ(unknown.refs, 4);
        assigned = AudioRecord({1});  // releases what it held before
        EXPECT_EQ(unknown.refs, 3);
    }
    EXPECT_EQ(unknown.refs, 2);
}

// An assignment that freed its old block before copying would read freed memory here. The
// unchanged pointer shows that the block is not even replaced.
TEST(MediaTypeRecord, SelfAssignmentKeepsTheBlock) {
    CMediaTypeRecord record = AudioRecord({5, 6});
    BYTE* block = record.pbFormat;
    CMediaTypeRecord& alias = record;
    record = alias;
    EXPECT_EQ(record.pbFormat, block);
    EXPECT_EQ(record.cbFormat, 2u);
    EXPECT_EQ(record.pbFormat[1], 6);
}

TEST(MediaTypeRecord, EqualityIgnoresSampleFieldsAndUnknown) {
    CountedUnknown unknown;
    CMediaTypeRecord a = AudioRecord();
    CMediaTypeRecord b = AudioRecord();
    b.lSampleSize = 99;
    b.bFixedSizeSamples = FALSE;
    b.bTemporalCompression = TRUE;
    b.pUnk = &unknown;
    unknown.AddRef();
    EXPECT_TRUE(a == b);
    // Changes only the fourth byte, from 4 to 0, so the comparison has to cover the block to its
    // end.
    b.pbFormat[3] = 0;
    EXPECT_TRUE(a != b);
}

TEST(MediaTypeRecord, EqualityWithoutBlocksIgnoresThePointers) {
    CMediaTypeRecord a = AudioRecord({});
    // Copies just the plain struct. It has no destructor, so pointing pbFormat at a stack array
    // below frees nothing. With cbFormat 0 on both sides, the null and the non-null pointer must
    // still compare equal.
    AM_MEDIA_TYPE b = a;
    BYTE junk[4] = {};
    b.pbFormat = junk;
    EXPECT_TRUE(a == b);
}

TEST(MediaTypeRecord, WildcardsAreMajorOrFormatTypeOnly) {
    CMediaTypeRecord record = AudioRecord();
    record.subtype = GUID_NULL;
    EXPECT_FALSE(record.HasWildcards());
    // The four-byte block is still there, yet a null format type alone makes the type partial.
    record.formattype = GUID_NULL;
    EXPECT_TRUE(record.HasWildcards());
    record.formattype = FORMAT_WaveFormatEx;
    record.majortype = GUID_NULL;
    EXPECT_TRUE(record.HasWildcards());
}

// One pattern and its verdict. GUID_NULL in a field matches anything, and an empty block leaves
// the pattern without one.
struct PatternCase {
    const char* name;
    GUID major, sub, format;
    std::vector<BYTE> block;
    bool matches;
};

class MatchesPatternTest : public testing::TestWithParam<PatternCase> {};

TEST_P(MatchesPatternTest, AgainstAnAudioTypeWithAFourByteBlock) {
    const PatternCase& c = GetParam();
    CMediaTypeRecord candidate = AudioRecord();
    CMediaTypeRecord pattern;
    pattern.majortype = c.major;
    pattern.subtype = c.sub;
    pattern.formattype = c.format;
    if (!c.block.empty()) GiveFormat(pattern, c.block);
    EXPECT_EQ(candidate.MatchesPattern(pattern), c.matches);
}

// The candidate holds the block 1, 2, 3, 4. While the pattern's format type is GUID_NULL the
// blocks are not compared, so the first two cases match although the pattern has no block. Once
// the format type is given, length and bytes count too: 0 against 4 bytes fails, and so does a
// last byte of 5 against 4.
INSTANTIATE_TEST_SUITE_P(Cases, MatchesPatternTest, testing::Values(
    PatternCase{"AllWildcards", GUID_NULL, GUID_NULL, GUID_NULL, {}, true},
    PatternCase{"MajorOnly", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, {}, true},
    PatternCase{"OtherMajor", MEDIATYPE_Video, GUID_NULL, GUID_NULL, {}, false},
    PatternCase{"OtherSubtype", GUID_NULL, kOtherGuid, GUID_NULL, {}, false},
    PatternCase{"FormatWithoutBlockRefusesABlock", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {}, false},
    PatternCase{"FormatWithEqualBlock", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {1, 2, 3, 4}, true},
    PatternCase{"FormatWithOtherBlock", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {1, 2, 3, 5}, false},
    PatternCase{"OtherFormatType", GUID_NULL, GUID_NULL, FORMAT_VideoInfo, {1, 2, 3, 4}, false}),
    CaseName());

TEST(MediaTypeRecord, PatternWithFormatTypeAndNoBlockMatchesOnlyBlocklessTypes) {
    CMediaTypeRecord pattern = AudioRecord({});
    EXPECT_TRUE(AudioRecord({}).MatchesPattern(pattern));
    EXPECT_FALSE(AudioRecord({1}).MatchesPattern(pattern));
}

// Asking for the current size of 4 returns the same block, while 40 bytes may move it. A pointer
// taken before a reservation of another size must not be used afterwards.
TEST(MediaTypeRecord, ReserveFormatReusesOrReplacesTheBlock) {
    CMediaTypeRecord record = AudioRecord({1, 2, 3, 4});
    BYTE* block = record.pbFormat;
    EXPECT_EQ(record.ReserveFormat(4), block);
    BYTE* larger = record.ReserveFormat(40);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(record.cbFormat, 40u);
    EXPECT_EQ(record.pbFormat, larger);
}

TEST(MediaTypeFunctions, CloneAndDestroyPairOnTheTaskAllocator) {
    CMediaTypeRecord source = AudioRecord({4, 3, 2, 1});
    AM_MEDIA_TYPE* clone = CloneMediaType(&source);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(source == *clone);
    EXPECT_NE(clone->pbFormat, source.pbFormat);
    IMalloc* taskAllocator = nullptr;
    // The first argument, 1, selects the task allocator. DidAlloc answers 1 only for memory that
    // this allocator handed out, so both the struct and its block are checked.
    ASSERT_EQ(CoGetMalloc(1, &taskAllocator), S_OK);
    EXPECT_EQ(taskAllocator->DidAlloc(clone), 1);  // freeable by a peer
    EXPECT_EQ(taskAllocator->DidAlloc(clone->pbFormat), 1);
    taskAllocator->Release();
    DestroyMediaType(clone);
    DestroyMediaType(nullptr);
}

TEST(MediaTypeFunctions, ANullBlockWithALengthCopiesAsNoBlock) {
    AM_MEDIA_TYPE careless = {};
    careless.majortype = MEDIATYPE_Audio;
    careless.formattype = FORMAT_WaveFormatEx;
    careless.cbFormat = 18;
    // Left uninitialised on purpose: DeepCopyMediaType has to treat its target as raw memory,
    // since freeing an old block here would free a garbage pointer.
    AM_MEDIA_TYPE copy;
    DeepCopyMediaType(&copy, &careless);
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pbFormat, nullptr);
    EXPECT_EQ(copy.majortype, MEDIATYPE_Audio);
    CMediaTypeRecord record;
    record = careless;
    EXPECT_EQ(record.cbFormat, 0u);
}

// Clearing gives back the block and the reference (the count goes 1, 2, 1) but leaves the GUIDs.
// The pointers must end up null because the record's destructor still runs afterwards.
TEST(MediaTypeFunctions, ClearFreesOnlyWhatTheTypeOwns) {
    CountedUnknown unknown;
    CMediaTypeRecord record = AudioRecord({1});
    record.pUnk = &unknown;
    unknown.AddRef();
    ClearMediaType(&record);
    EXPECT_EQ(record.cbFormat, 0u);
    EXPECT_EQ(record.pbFormat, nullptr);
    EXPECT_EQ(record.pUnk, nullptr);
    EXPECT_EQ(unknown.refs, 1);
    EXPECT_EQ(record.majortype, MEDIATYPE_Audio);
}

TEST(MakeAudioMediaType, PcmDropsTheExtraBytesOfTheCaller) {
    WAVEFORMATEXTENSIBLE wave = ExtensibleWave();
    wave.Format.wFormatTag = WAVE_FORMAT_PCM;
    CMediaTypeRecord record;
    ASSERT_EQ(MakeAudioMediaType(&wave.Format, &record, TRUE), S_OK);
    EXPECT_EQ(record.cbFormat, 18u);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(record.pbFormat)->cbSize, 0);
    // Compares 16 bytes only, because cbSize starts at offset 16 and changes from 22 to 0.
    EXPECT_EQ(std::memcmp(record.pbFormat, &wave, 16), 0);
    EXPECT_EQ(record.subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(record.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(record.formattype, FORMAT_WaveFormatEx);
    EXPECT_EQ(record.lSampleSize, 12u);
    EXPECT_TRUE(record.bFixedSizeSamples);
}

// The length is 18 + cbSize = 18 + 22 = 40. The subtype comes from SubFormat, not from the tag.
TEST(MakeAudioMediaType, ExtensibleCopiesTheWholeBlockAndItsSubFormat) {
    WAVEFORMATEXTENSIBLE wave = ExtensibleWave();
    CMediaTypeRecord record;
    ASSERT_EQ(MakeAudioMediaType(&wave.Format, &record, TRUE), S_OK);
    EXPECT_EQ(record.cbFormat, 40u);
    EXPECT_EQ(record.subtype, kOtherGuid);
    EXPECT_EQ(std::memcmp(record.pbFormat, &wave, 40), 0);
}

TEST(MakeAudioMediaType, OtherTagsGetTheirTagSubtype) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = 3;
    CMediaTypeRecord record;
    ASSERT_EQ(MakeAudioMediaType(&wave, &record, TRUE), S_OK);
    // The tag becomes the first field of a fixed base GUID, so tag 3 gives 00000003 followed by
    // the constant rest.
    const GUID floatSubtype = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    EXPECT_EQ(record.subtype, floatSubtype);
    EXPECT_EQ(record.cbFormat, 18u);
}

TEST(MakeAudioMediaType, WithoutOwnFormatTheBlockStaysAsItWas) {
    CMediaTypeRecord record = AudioRecord({7, 7});
    BYTE* block = record.pbFormat;
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    // With FALSE the type still succeeds but keeps its two bytes, where a copied WAVEFORMATEX
    // would have made them 18.
    ASSERT_EQ(MakeAudioMediaType(&wave, &record, FALSE), S_OK);
    EXPECT_EQ(record.pbFormat, block);
    EXPECT_EQ(record.cbFormat, 2u);
}

}  // namespace
