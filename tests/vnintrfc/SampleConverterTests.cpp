#include "SampleConverter.h"

#include <gtest/gtest.h>

#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <vector>

namespace {

// The derived fields have to agree with each other: 2 channels of 32 bits give a block of 8 bytes
// and 384000 bytes per second. The 22 in cbSize is what WAVEFORMATEXTENSIBLE adds to WAVEFORMATEX,
// 40 - 18 bytes.
WAVEFORMATEXTENSIBLE DeviceFormat(const GUID& subFormat, WORD channels, WORD bits) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = channels;
    format.Format.nSamplesPerSec = 48000;
    format.Format.wBitsPerSample = bits;
    format.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.Format.nAvgBytesPerSec = 48000 * format.Format.nBlockAlign;
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = bits;
    format.SubFormat = subFormat;
    return format;
}

// Copies the values as they lie in memory, so multi-byte samples come out little-endian, the order
// the expected byte lists below are written in.
template <class T>
std::vector<BYTE> Bytes(const std::vector<T>& values) {
    std::vector<BYTE> bytes(values.size() * sizeof(T));
    memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<BYTE> Convert(const WAVEFORMATEX& from, PcmLayout to, const std::vector<BYTE>& in) {
    SampleConverter converter;
    EXPECT_TRUE(converter.Configure(from, to));
    const UINT32 frames = static_cast<UINT32>(in.size() / from.nBlockAlign);
    std::vector<BYTE> out(frames * to.FrameBytes());
    converter.Convert(in.data(), frames, out.data());
    return out;
}

PcmLayout Pcm(WORD channels, WORD bits) { return PcmLayout{48000, channels, bits}; }

TEST(SampleConverter, FloatStereoToSixteenBitScalesRoundsAndClips) {
    const auto from = DeviceFormat(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 32);
    // Full scale is 32768: 0.5 gives 16384, while 1.0 would give 32768, one more than INT16 holds,
    // and is clipped to 32767. -1.0 just fits, and 2.0 and -3.0 stop at the limits instead of
    // wrapping round.
    const auto out = Convert(from.Format, Pcm(2, 16), Bytes<float>({0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, 0.25f, 0.0f}));
    EXPECT_EQ(out, Bytes<INT16>({16384, -16384, 32767, -32768, 32767, -32768, 8192, 0}));
}

TEST(SampleConverter, ToOneChannelTakesTheMean) {
    const auto from = DeviceFormat(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 32);
    // Three stereo frames become three samples: (0.5 + 0.5) / 2 is 16384, (0.5 + 0) / 2 is 8192,
    // and opposite values cancel to 0.
    const auto out = Convert(from.Format, Pcm(1, 16), Bytes<float>({0.5f, 0.5f, 0.5f, 0.0f, -0.25f, 0.25f}));
    EXPECT_EQ(out, Bytes<INT16>({16384, 8192, 0}));
}

TEST(SampleConverter, FromOneChannelCopiesToEach) {
    const auto from = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 1, 16);
    const auto out = Convert(from.Format, Pcm(3, 16), Bytes<INT16>({100, -200}));
    EXPECT_EQ(out, Bytes<INT16>({100, 100, 100, -200, -200, -200}));
}

TEST(SampleConverter, ChannelByChannelWithMissingOnesSilent) {
    const auto from = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 2, 16);
    // With more than one channel on both sides nothing is mixed or repeated: channels 3 and 4 have
    // no source and stay 0. In the other direction the surplus channels 3 and 4 are dropped.
    EXPECT_EQ(Convert(from.Format, Pcm(4, 16), Bytes<INT16>({1, 2})), Bytes<INT16>({1, 2, 0, 0}));
    const auto wide = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 4, 16);
    EXPECT_EQ(Convert(wide.Format, Pcm(2, 16), Bytes<INT16>({1, 2, 3, 4})), Bytes<INT16>({1, 2}));
}

TEST(SampleConverter, IntegerSizesConvertExactly) {
    const auto from = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 1, 16);
    // 0x1234 and -2 as 8, 24 and 32 bits: the high bits move, nothing else.
    EXPECT_EQ(Convert(from.Format, Pcm(1, 24), Bytes<INT16>({0x1234, -2})),
              (std::vector<BYTE>{0x00, 0x34, 0x12, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(Convert(from.Format, Pcm(1, 32), Bytes<INT16>({0x1234})), (std::vector<BYTE>{0, 0, 0x34, 0x12}));
    // WAV-style 8-bit samples are unsigned with their middle at 0x80, so the high byte 0x12
    // becomes 0x92, the lowest value becomes 0 and silence becomes 0x80.
    EXPECT_EQ(Convert(from.Format, Pcm(1, 8), Bytes<INT16>({0x1234, -0x8000, 0})),
              (std::vector<BYTE>{0x80 + 0x12, 0x00, 0x80}));
    const auto from24 = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 1, 24);
    // The bytes are 0x123480 in little-endian order. The dropped byte 0x80 is exactly half a
    // 16-bit step, so the result rounds up from 0x1234 to 0x1235.
    EXPECT_EQ(Convert(from24.Format, Pcm(1, 16), std::vector<BYTE>{0x80, 0x34, 0x12}), Bytes<INT16>({0x1235}));
}

TEST(SampleConverter, TheSameFormatPassesThrough) {
    const auto from = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 2, 16);
    // Both INT16 limits are included because a detour through another scale would be most likely
    // to change them.
    const auto in = Bytes<INT16>({1, -1, 32767, -32768});
    EXPECT_EQ(Convert(from.Format, Pcm(2, 16), in), in);
}

TEST(SampleConverter, PlainTagsAreReadToo) {
    WAVEFORMATEX plainFloat{WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 192000, 4, 32, 0};
    EXPECT_EQ(Convert(plainFloat, Pcm(1, 16), Bytes<float>({-0.5f})), Bytes<INT16>({-16384}));
    WAVEFORMATEX plainPcm{WAVE_FORMAT_PCM, 1, 48000, 48000, 1, 8, 0};
    // 0xC0 lies 0x40 above the 8-bit middle, and 0x40 moved up by 8 bits is 16384.
    EXPECT_EQ(Convert(plainPcm, Pcm(1, 16), std::vector<BYTE>{0xC0}), Bytes<INT16>({16384}));
}

TEST(SampleConverter, RefusesWhatItCannotRead) {
    SampleConverter converter;
    const WAVEFORMATEX adpcm{2, 2, 48000, 0, 4, 4, 0};
    EXPECT_FALSE(converter.Configure(adpcm, Pcm(2, 16)));
    // The block and byte rate are right for 64-bit samples (2 * 8 = 16), so only the sample size
    // is left as a ground for refusal.
    const WAVEFORMATEX float64{WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 768000, 16, 64, 0};
    EXPECT_FALSE(converter.Configure(float64, Pcm(2, 16)));
    // The 6-byte block would hold two 3-byte samples, but 20 bits is not a whole number of bytes.
    const WAVEFORMATEX pcm20{WAVE_FORMAT_PCM, 2, 48000, 0, 6, 20, 0};
    EXPECT_FALSE(converter.Configure(pcm20, Pcm(2, 16)));
    // Two 16-bit channels need 4 bytes, so a block of 3 contradicts the other fields.
    const WAVEFORMATEX badAlign{WAVE_FORMAT_PCM, 2, 48000, 0, 3, 16, 0};
    EXPECT_FALSE(converter.Configure(badAlign, Pcm(2, 16)));
    const GUID stranger = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    auto other = DeviceFormat(stranger, 2, 16);
    EXPECT_FALSE(converter.Configure(other.Format, Pcm(2, 16)));
    auto shortBlock = DeviceFormat(KSDATAFORMAT_SUBTYPE_PCM, 2, 16);
    // The tag still says extensible, but a cbSize of 0 says that no SubFormat follows, so the one
    // present in memory must not be used.
    shortBlock.Format.cbSize = 0;
    EXPECT_FALSE(converter.Configure(shortBlock.Format, Pcm(2, 16)));
}

}  // namespace
