/*
 * Checks the functions that turn a capture format record into a media type, judge a proposed type,
 * adopt its wave block into the record and size the allocator's buffers. Types to be judged or
 * adopted are mostly written by hand through TypeFor, so that they do not depend on the builder,
 * which has tests of its own. The record's channel mask and buffer size outlive a single call, so
 * the tests look at what a call leaves in the record as well as at its result. Refused input has
 * to leave the record as it was.
 */
#include "CaptureFormat.h"

#include "CaseName.h"
#include "ComPtr.h"
#include "FakeAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Channels and bits come first here because they vary most between cases; CaptureFormatOf takes
// the rate first. A mask of 0 stands for none recorded.
CaptureFormat FormatOf(WORD channels, WORD bits, DWORD rate = 48000, DWORD mask = 0) {
    return CaptureFormatOf(rate, channels, bits, mask);
}

// The reference points into the record's own block, so it is good only until that block is
// replaced or freed. The block must be long enough for the structure read: 18 bytes here, 40 for
// Extensible.
const WAVEFORMATEX& Wave(const CMediaTypeRecord& record) {
    return *reinterpret_cast<const WAVEFORMATEX*>(record.pbFormat);
}
const WAVEFORMATEXTENSIBLE& Extensible(const CMediaTypeRecord& record) {
    return *reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(record.pbFormat);
}

// An audio type carrying a block built from a format record, plain or extensible.
CMediaTypeRecord TypeFor(WORD tag, WORD channels, WORD bits, DWORD rate, DWORD mask = 0) {
    CMediaTypeRecord record;
    record.majortype = MEDIATYPE_Audio;
    record.subtype = MEDIASUBTYPE_PCM;
    record.formattype = FORMAT_WaveFormatEx;
    // The pointer has the larger type in both cases, but a plain block has only 18 bytes, so
    // nothing beyond Format may be written unless the tag is extensible.
    auto* wave = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(
        record.ReserveFormat(tag == WAVE_FORMAT_EXTENSIBLE ? 40 : 18));
    // Block alignment and bytes per second stay zero, so a correct byte rate after adoption must
    // have been worked out from channels, bits and rate.
    std::memset(wave, 0, record.cbFormat);
    wave->Format.wFormatTag = tag;
    wave->Format.nChannels = channels;
    wave->Format.wBitsPerSample = bits;
    wave->Format.nSamplesPerSec = rate;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        wave->Format.cbSize = 22;
        wave->dwChannelMask = mask;
        wave->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    return record;
}

TEST(BuildCaptureMediaType, DefaultsGiveThePlainBlock) {
    CaptureFormat format;
    CMediaTypeRecord record;
    ASSERT_EQ(BuildCaptureMediaType(format, record), S_OK);
    EXPECT_EQ(record.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(record.subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(record.formattype, FORMAT_WaveFormatEx);
    EXPECT_TRUE(record.bFixedSizeSamples);
    EXPECT_FALSE(record.bTemporalCompression);
    // One frame is the sample size: 2 channels * 16 bits / 8 = 4 bytes, and 4 * 48000 gives the
    // 192000 bytes per second below.
    EXPECT_EQ(record.lSampleSize, 4u);
    ASSERT_EQ(record.cbFormat, 18u);
    const WAVEFORMATEX& wave = Wave(record);
    EXPECT_EQ(wave.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.nChannels, 2);
    EXPECT_EQ(wave.nSamplesPerSec, 48000u);
    EXPECT_EQ(wave.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(wave.nBlockAlign, 4);
    EXPECT_EQ(wave.wBitsPerSample, 16);
    EXPECT_EQ(wave.cbSize, 0);
}

// In a plain block the bits of the whole frame are added up before dividing by 8: 2 * 12 = 24 bits
// make 3 bytes, and one channel of 4 bits makes 0. That zero is still built with S_OK;
// DecideCaptureBuffers is where it is refused.
TEST(BuildCaptureMediaType, PlainBlocksAlignToTheBitsOfAFrame) {
    struct {
        WORD channels, bits;
        WORD blockAlign;
    } cases[] = {
        {1, 8, 1}, {2, 8, 2}, {1, 16, 2}, {2, 12, 3}, {2, 4, 1}, {1, 4, 0},
    };
    for (const auto& c : cases) {
        CaptureFormat format = FormatOf(c.channels, c.bits, 22050, 0x107);
        CMediaTypeRecord record;
        ASSERT_EQ(BuildCaptureMediaType(format, record), S_OK);
        ASSERT_EQ(record.cbFormat, 18u);
        const WAVEFORMATEX& wave = Wave(record);
        EXPECT_EQ(wave.nBlockAlign, c.blockAlign) << c.channels << "x" << c.bits;
        EXPECT_EQ(wave.nAvgBytesPerSec, c.blockAlign * 22050u) << c.channels << "x" << c.bits;
        EXPECT_EQ(wave.wBitsPerSample, c.bits);
        EXPECT_EQ(wave.cbSize, 0);
        // A plain block has no place for a mask, and building one must not disturb the mask
        // already recorded.
        EXPECT_EQ(format.ChannelMask, 0x107u);
    }
}

// Follows the channel mask through a build: maskBefore is in the record beforehand, maskWritten
// goes into the block, and maskAfter is what the record holds afterwards.
struct ExtensibleCase {
    const char* name;
    WORD channels, bits;
    DWORD maskBefore;
    DWORD maskWritten, maskAfter;
    WORD blockAlign;
};

class BuildExtensibleTest : public testing::TestWithParam<ExtensibleCase> {};

// More than two channels or more than 16 bits call for the extensible block. Mono and stereo get
// the fixed masks 0x4 and 0x3, and the record's mask is neither used nor changed. For more
// channels a recorded mask is reused, while a zero one is filled from the table and stored in the
// record.
TEST_P(BuildExtensibleTest, WritesTheExtensibleBlock) {
    const ExtensibleCase& c = GetParam();
    CaptureFormat format = FormatOf(c.channels, c.bits, 44100, c.maskBefore);
    CMediaTypeRecord record;
    ASSERT_EQ(BuildCaptureMediaType(format, record), S_OK);
    ASSERT_EQ(record.cbFormat, 40u);
    const WAVEFORMATEXTENSIBLE& wave = Extensible(record);
    EXPECT_EQ(wave.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(wave.Format.nChannels, c.channels);
    EXPECT_EQ(wave.Format.nSamplesPerSec, 44100u);
    // Here the bits of one sample are cut to whole bytes first, unlike in the plain block: three
    // channels of 20 bits give 3 * (20 / 8) = 6, not 60 / 8 = 7.
    EXPECT_EQ(wave.Format.nBlockAlign, c.blockAlign);
    EXPECT_EQ(wave.Format.nAvgBytesPerSec, c.blockAlign * 44100u);
    EXPECT_EQ(wave.Format.cbSize, 22);
    EXPECT_EQ(wave.Samples.wValidBitsPerSample, c.bits);
    EXPECT_EQ(wave.dwChannelMask, c.maskWritten);
    EXPECT_EQ(wave.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    EXPECT_EQ(record.subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(record.lSampleSize, c.blockAlign);
    EXPECT_EQ(format.ChannelMask, c.maskAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildExtensibleTest, testing::Values(
    ExtensibleCase{"Stereo24", 2, 24, 0, 0x3, 0, 6},
    ExtensibleCase{"Mono32", 1, 32, 0, 0x4, 0, 4},
    ExtensibleCase{"StereoIgnoresTheRecordedMask", 2, 24, 0x107, 0x3, 0x107, 6},
    ExtensibleCase{"SixFromTheTable", 6, 16, 0, 0x3F, 0x3F, 12},
    ExtensibleCase{"EightFromTheTable", 8, 32, 0, 0x63F, 0x63F, 32},
    ExtensibleCase{"RecordedMaskIsReused", 4, 16, 0x107, 0x107, 0x107, 8},
    ExtensibleCase{"TwentyBitsTruncateBeforeMultiplying", 3, 20, 0, 0xB, 0xB, 6}),
    CaseName());

// Both builds need 18 bytes, so the second has to write into the block that is already there.
TEST(BuildCaptureMediaType, ReusesTheRecordsBlockOfTheSameLength) {
    CaptureFormat format;
    CMediaTypeRecord record;
    ASSERT_EQ(BuildCaptureMediaType(format, record), S_OK);
    BYTE* block = record.pbFormat;
    ASSERT_EQ(BuildCaptureMediaType(format, record), S_OK);
    EXPECT_EQ(record.pbFormat, block);
}

struct TestCase {
    const char* name;
    GUID major, format;
    std::vector<BYTE> block;  // empty: no block
    HRESULT expected;
};

class TestCaptureMediaTypeTest : public testing::TestWithParam<TestCase> {};

// The tag is the first two bytes of the block, low byte first, so {0xFE, 0xFF} is 0xFFFE, the
// extensible tag. Two bytes are enough to be accepted, one byte is refused because it cannot hold
// a tag, and a type with no block passes.
TEST_P(TestCaptureMediaTypeTest, AcceptsOnlyAudioWaveTypesOfPcmTags) {
    const TestCase& c = GetParam();
    CMediaTypeRecord type;
    type.majortype = c.major;
    type.subtype = GUID_NULL;  // the subtype is never examined
    type.formattype = c.format;
    if (!c.block.empty()) std::memcpy(type.ReserveFormat(static_cast<ULONG>(c.block.size())), c.block.data(), c.block.size());
    EXPECT_EQ(TestCaptureMediaType(type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TestCaptureMediaTypeTest, testing::Values(
    TestCase{"NoBlock", MEDIATYPE_Audio, FORMAT_WaveFormatEx, {}, S_OK},
    TestCase{"Pcm", MEDIATYPE_Audio, FORMAT_WaveFormatEx, {1, 0, 2, 0}, S_OK},
    TestCase{"Extensible", MEDIATYPE_Audio, FORMAT_WaveFormatEx, {0xFE, 0xFF}, S_OK},
    TestCase{"FloatTag", MEDIATYPE_Audio, FORMAT_WaveFormatEx, {3, 0}, E_INVALIDARG},
    TestCase{"Video", MEDIATYPE_Video, FORMAT_WaveFormatEx, {}, E_INVALIDARG},
    TestCase{"OtherFormatType", MEDIATYPE_Audio, FORMAT_VideoInfo, {}, E_INVALIDARG},
    TestCase{"BlockShorterThanTheTag", MEDIATYPE_Audio, FORMAT_WaveFormatEx, {1}, E_INVALIDARG}),
    CaseName());

// Differs from the accepted case without a block in its length: 18 bytes are announced but the
// pointer is null, so reading the tag would crash.
TEST(TestCaptureMediaType, NullBlockWithALengthIsRefusedUnread) {
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Audio;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = 18;
    EXPECT_EQ(TestCaptureMediaType(type), E_INVALIDARG);
}

// The type comes from a function, so it is built while its test runs and not when the cases are
// registered. The lambdas must capture nothing to convert to this pointer.
struct DeliverableCase {
    const char* name;
    CMediaTypeRecord (*make)();
    HRESULT expected;
};

class DeliverableFormatTest : public testing::TestWithParam<DeliverableCase> {};

// This check is stricter than TestCaptureMediaType: it needs a block, looks at the subtype and
// reads the numbers in the block. Its refusals carry VFW_E_TYPE_NOT_ACCEPTED instead of
// E_INVALIDARG.
TEST_P(DeliverableFormatTest, AcceptsOnlyIntegerPcmThatTheDeviceLibraryDelivers) {
    const CMediaTypeRecord type = GetParam().make();
    EXPECT_EQ(TestDeliverableFormat(type), GetParam().expected);
}

CMediaTypeRecord Plain(WORD channels, WORD bits, DWORD rate) { return TypeFor(WAVE_FORMAT_PCM, channels, bits, rate); }

// The limits are tested from both sides: 1000 and 384000 Hz pass while 999 and 384001 do not, and
// eight channels pass while nine do not. The accepted cases cover 8, 16, 24 and 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, DeliverableFormatTest, testing::Values(
    DeliverableCase{"Default", [] { return Plain(2, 16, 48000); }, S_OK},
    DeliverableCase{"LowestRate", [] { return Plain(1, 8, 1000); }, S_OK},
    DeliverableCase{"HighestRate", [] { return Plain(2, 16, 384000); }, S_OK},
    DeliverableCase{"EightChannels32Bits", [] { return TypeFor(WAVE_FORMAT_EXTENSIBLE, 8, 32, 48000, 0x63F); }, S_OK},
    DeliverableCase{"TwentyFourBitsInAPlainBlock", [] { return Plain(2, 24, 96000); }, S_OK},
    // A PCMWAVEFORMAT block ends after the bits; nothing past it is read.
    DeliverableCase{"BlockWithoutCbSize",
                    [] {
                        CMediaTypeRecord type = Plain(2, 16, 48000);
                        type.cbFormat = 16;
                        return type;
                    },
                    S_OK},
    DeliverableCase{"RateBelowTheRange", [] { return Plain(2, 16, 999); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"RateAboveTheRange", [] { return Plain(2, 16, 384001); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"RateZero", [] { return Plain(2, 16, 0); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"NoChannels", [] { return Plain(0, 16, 48000); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"NineChannels", [] { return TypeFor(WAVE_FORMAT_EXTENSIBLE, 9, 16, 48000); },
                    VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"NoBits", [] { return Plain(2, 0, 48000); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"FourBits", [] { return Plain(1, 4, 48000); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"TwelveBits", [] { return Plain(2, 12, 48000); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"SixtyFourBits", [] { return Plain(2, 64, 48000); }, VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"FloatTag",
                    [] {
                        // Channels, bits and rate are all within range, so only the tag can cause
                        // the refusal.
                        CMediaTypeRecord type = Plain(2, 32, 48000);
                        reinterpret_cast<WAVEFORMATEX*>(type.pbFormat)->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
                        return type;
                    },
                    VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"FloatSubFormat",
                    [] {
                        CMediaTypeRecord type = TypeFor(WAVE_FORMAT_EXTENSIBLE, 2, 32, 48000, 0x3);
                        auto* wave = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(type.pbFormat);
                        wave->SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
                        return type;
                    },
                    VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"FloatSubtype",
                    [] {
                        // The block still describes integer PCM; the subtype alone has to be
                        // enough for a refusal.
                        CMediaTypeRecord type = Plain(2, 32, 48000);
                        type.subtype = MEDIASUBTYPE_IEEE_FLOAT;
                        return type;
                    },
                    VFW_E_TYPE_NOT_ACCEPTED},
    // The sub-format lies beyond the channel mask, at the end of the block.
    DeliverableCase{"ExtensibleBlockWithoutItsSubFormat",
                    [] {
                        CMediaTypeRecord type = TypeFor(WAVE_FORMAT_EXTENSIBLE, 2, 16, 48000, 0x3);
                        // The sub-format takes bytes 24 to 39, so this length keeps the whole mask
                        // and none of the sub-format.
                        type.cbFormat = 24;
                        return type;
                    },
                    VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"BlockShorterThanTheBits",
                    [] {
                        CMediaTypeRecord type = Plain(2, 16, 48000);
                        // The bits per sample are in bytes 14 and 15, so this length cuts them in
                        // half, one byte less than the accepted 16.
                        type.cbFormat = 15;
                        return type;
                    },
                    VFW_E_TYPE_NOT_ACCEPTED},
    DeliverableCase{"NoBlock",
                    [] {
                        // TestCaptureMediaType accepts this same type; here it fails because there
                        // are no numbers to check.
                        CMediaTypeRecord type;
                        type.majortype = MEDIATYPE_Audio;
                        type.subtype = MEDIASUBTYPE_PCM;
                        type.formattype = FORMAT_WaveFormatEx;
                        return type;
                    },
                    VFW_E_TYPE_NOT_ACCEPTED}),
    CaseName());

// Includes the mask and the buffer size, so a call that wrote part of the record before refusing,
// or reset the agreed buffer size, is noticed.
bool SameFormat(const CaptureFormat& a, const CaptureFormat& b) {
    return a.Channels == b.Channels && a.BitsPerSample == b.BitsPerSample && a.SampleRate == b.SampleRate &&
           a.ByteRate() == b.ByteRate() && a.ChannelMask == b.ChannelMask && a.BufferBytes == b.BufferBytes;
}

TEST(AdoptFormat, TakesOverPlainAndExtensibleBlocks) {
    CaptureFormat format = FormatOf(2, 16, 48000, 0x55);
    ASSERT_EQ(AdoptFormat(format, TypeFor(WAVE_FORMAT_PCM, 1, 8, 22050)), S_OK);
    EXPECT_EQ(format.Channels, 1);
    EXPECT_EQ(format.BitsPerSample, 8);
    EXPECT_EQ(format.SampleRate, 22050u);
    EXPECT_EQ(format.ByteRate(), 22050u);
    EXPECT_EQ(format.ChannelMask, 0x55u);  // a plain block keeps the mask
    // An extensible block replaces the recorded mask even with zero, so 0x55 is lost here. The
    // byte rate follows from 4 channels of 3 bytes at 96000 Hz.
    ASSERT_EQ(AdoptFormat(format, TypeFor(WAVE_FORMAT_EXTENSIBLE, 4, 24, 96000, 0)), S_OK);
    EXPECT_EQ(format.ChannelMask, 0u);
    EXPECT_EQ(format.ByteRate(), 4u * 3 * 96000);
}

TEST(AdoptFormat, RecordedMaskSurvivesLaterPlainFormats) {
    CaptureFormat format;
    ASSERT_EQ(AdoptFormat(format, TypeFor(WAVE_FORMAT_EXTENSIBLE, 4, 16, 48000, 0x107)), S_OK);
    CMediaTypeRecord built;
    ASSERT_EQ(BuildCaptureMediaType(format, built), S_OK);
    EXPECT_EQ(Extensible(built).dwChannelMask, 0x107u);
    // The mask 0x107 has four bits set but is reused for five channels: a recorded mask is not
    // matched against the channel count.
    ASSERT_EQ(AdoptFormat(format, TypeFor(WAVE_FORMAT_PCM, 5, 16, 48000)), S_OK);
    ASSERT_EQ(BuildCaptureMediaType(format, built), S_OK);
    EXPECT_EQ(Extensible(built).dwChannelMask, 0x107u);
}

// Adoption stores the zero as it is; only the next build treats it as missing and looks up 0x3F
// for six channels.
TEST(AdoptFormat, ZeroMaskIsRefilledFromTheTable) {
    CaptureFormat format;
    ASSERT_EQ(AdoptFormat(format, TypeFor(WAVE_FORMAT_EXTENSIBLE, 6, 16, 48000, 0)), S_OK);
    EXPECT_EQ(format.ChannelMask, 0u);
    CMediaTypeRecord built;
    ASSERT_EQ(BuildCaptureMediaType(format, built), S_OK);
    EXPECT_EQ(Extensible(built).dwChannelMask, 0x3Fu);
}

CMediaTypeRecord Truncated(CMediaTypeRecord type, ULONG length) {
    type.cbFormat = length;  // the block stays allocated at its full size
    CMediaTypeRecord copy(type);
    type.cbFormat = 40;
    return copy;
}

TEST(AdoptFormat, RefusalsLeaveEveryFieldUnchanged) {
    // The assignment copies only the base fields, including a pointer to the temporary's block.
    // Replacing it with null leaves a length of 18 with nothing behind it.
    AM_MEDIA_TYPE nullBlock = TypeFor(WAVE_FORMAT_PCM, 2, 16, 48000);
    nullBlock.pbFormat = nullptr;
    CMediaTypeRecord nine = TypeFor(WAVE_FORMAT_EXTENSIBLE, 9, 16, 48000);
    CMediaTypeRecord zero = TypeFor(WAVE_FORMAT_PCM, 0, 16, 48000);
    CMediaTypeRecord floatTag = TypeFor(3, 2, 32, 48000);
    // Each length is one byte short of what adoption needs: the plain block must reach byte 16,
    // the end of its bits, and the extensible one byte 24, the end of its mask.
    CMediaTypeRecord shortPlain = Truncated(TypeFor(WAVE_FORMAT_PCM, 2, 16, 44100), 15);
    CMediaTypeRecord shortExtensible = Truncated(TypeFor(WAVE_FORMAT_EXTENSIBLE, 4, 16, 44100, 0x33), 23);
    // The two results tell the causes apart: E_NOTIMPL for a channel count outside 1 to 8,
    // E_INVALIDARG for a tag or block that cannot be used.
    struct {
        const char* name;
        const AM_MEDIA_TYPE* type;
        HRESULT expected;
    } refusals[] = {
        {"NineChannels", &nine, E_NOTIMPL},
        {"ZeroChannels", &zero, E_NOTIMPL},
        {"FloatTag", &floatTag, E_INVALIDARG},
        {"PlainBlockShorterThanItsHeader", &shortPlain, E_INVALIDARG},
        {"ExtensibleBlockEndingBeforeItsMask", &shortExtensible, E_INVALIDARG},
        {"NullBlockWithALength", &nullBlock, E_INVALIDARG},
    };
    for (const auto& refusal : refusals) {
        // Each refusal starts from a fresh record, so a change made by one cannot hide or cause a
        // failure in the next. The values differ from those in the refused types, and the buffer
        // size is not zero, so that a partial write shows.
        CaptureFormat format = FormatOf(2, 16, 48000, 0x107);
        format.BufferBytes = 9600;
        const CaptureFormat before = format;
        EXPECT_EQ(AdoptFormat(format, *refusal.type), refusal.expected) << refusal.name;
        EXPECT_TRUE(SameFormat(format, before)) << refusal.name;
    }
    nullBlock.cbFormat = 0;  // nothing of it was ever owned here
    ClearMediaType(&nullBlock);
}

// Having no block is a success that changes nothing. The six channels of 24 bits differ from the
// defaults, so a reset to those would be seen.
TEST(AdoptFormat, NoBlockKeepsEveryField) {
    CaptureFormat format = FormatOf(6, 24, 96000, 0x3F);
    const CaptureFormat before = format;
    CMediaTypeRecord type;
    type.majortype = MEDIATYPE_Audio;
    type.formattype = FORMAT_WaveFormatEx;
    EXPECT_EQ(AdoptFormat(format, type), S_OK);
    EXPECT_TRUE(SameFormat(format, before));
}

// The size is the byte rate divided by 20, cut to whole frames. Six channels of 16 bits at 22050
// Hz give 264600 / 20 = 13230 bytes, which is 1102.5 frames of 12, so 1102 * 12 = 13224. The
// alignment is the largest power of two that divides the frame: 4 for 12 bytes, 2 for 6 and 1 for
// 9.
TEST(DecideCaptureBuffers, AsksForSixBuffersOfATwentiethSecond) {
    struct {
        WORD channels, bits;
        DWORD rate;
        long buffer, align;
    } cases[] = {
        {2, 16, 48000, 9600, 4},
        {1, 8, 44100, 2205, 1},
        {1, 8, 11025, 551, 1},       // 551.25 truncated
        {2, 16, 44100, 8820, 4},
        {3, 24, 44100, 19845, 1},    // 19845 = 2205 frames of 9 bytes
        {2, 16, 8001, 1600, 4},      // 1600.2 -> 1600, whole frames
        {6, 16, 22050, 13224, 4},    // 13230 rounded down to frames
        {2, 24, 48000, 14400, 2},
    };
    for (const auto& c : cases) {
        CaptureFormat format = FormatOf(c.channels, c.bits, c.rate);
        FakeAllocator allocator;
        // These values differ from what is expected, the prefix of 7 included, so each one has to
        // be overwritten and not merely raised.
        ALLOCATOR_PROPERTIES request = {1, 1, 1, 7};
        ASSERT_EQ(DecideCaptureBuffers(format, &allocator, &request), S_OK);
        EXPECT_EQ(allocator.requested.cBuffers, 6);
        EXPECT_EQ(allocator.requested.cbBuffer, c.buffer) << c.rate << " Hz";
        EXPECT_EQ(allocator.requested.cbAlign, c.align);
        EXPECT_EQ(allocator.requested.cbPrefix, 0);
        EXPECT_EQ(request.cbBuffer, c.buffer);
        EXPECT_EQ(format.BufferBytes, static_cast<DWORD>(c.buffer));
    }
}

TEST(DecideCaptureBuffers, ChecksTheGrantAgainstTheRequest) {
    CaptureFormat format;
    // The default format asks for 192000 / 20 = 9600 bytes. A grant one byte smaller is a failure,
    // and the size must not reach the record.
    FakeAllocator smaller(-1);
    ALLOCATOR_PROPERTIES request = {};
    EXPECT_EQ(DecideCaptureBuffers(format, &smaller, &request), E_FAIL);
    EXPECT_EQ(format.BufferBytes, 0u);

    FakeAllocator larger(+512);
    EXPECT_EQ(DecideCaptureBuffers(format, &larger, &request), S_OK);
    EXPECT_EQ(format.BufferBytes, 9600u);  // the request, not the grant

    // An error from the allocator is passed on unchanged, and the size agreed earlier stays in the
    // record.
    FakeAllocator failing(0, VFW_E_ALREADY_COMMITTED);
    format.BufferBytes = 1234;
    EXPECT_EQ(DecideCaptureBuffers(format, &failing, &request), VFW_E_ALREADY_COMMITTED);
    EXPECT_EQ(format.BufferBytes, 1234u);
}

// One channel of 4 bits makes a frame of 4 / 8 = 0 bytes, and cutting to whole frames would divide
// by it. The check has to come before the allocator is asked, hence the count of zero calls.
TEST(DecideCaptureBuffers, FrameOfZeroBytesFailsWithoutDividing) {
    CaptureFormat format = FormatOf(1, 4, 48000);
    format.BufferBytes = 77;
    FakeAllocator allocator;
    ALLOCATOR_PROPERTIES request = {};
    EXPECT_EQ(DecideCaptureBuffers(format, &allocator, &request), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(allocator.setPropertiesCalls, 0);
    EXPECT_EQ(format.BufferBytes, 77u);
}

// Shows that the real allocator takes the request as it stands. COM must already be initialised on
// this thread. The size is 576000 / 20 = 28800 bytes, exactly 2400 frames of 12.
TEST(DecideCaptureBuffers, AgainstThePlatformAllocator) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               allocator.put_void()), S_OK);
    CaptureFormat format = FormatOf(6, 16, 48000);
    ALLOCATOR_PROPERTIES request = {};
    ASSERT_EQ(DecideCaptureBuffers(format, allocator.get(), &request), S_OK);
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(allocator->GetProperties(&granted), S_OK);
    EXPECT_EQ(granted.cBuffers, 6);
    EXPECT_EQ(granted.cbBuffer, 28800);
    EXPECT_EQ(granted.cbAlign, 4);
    EXPECT_EQ(format.BufferBytes, 28800u);
    // A frame of 12 bytes must not keep the allocator from committing.
    EXPECT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(allocator->Decommit(), S_OK);
}

}  // namespace
