#include "PcmLayout.h"

#include <gtest/gtest.h>

#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

struct LayoutCase {
    PcmLayout layout;
    WORD sampleBytes;
    UINT32 frameBytes;
    DWORD byteRate;
    UINT32 framesIn10Ms;
    WORD extensibleAlign;
};

TEST(PcmLayout, DerivesFramesRatesAndTheAlignmentOfEachBlock) {
    const LayoutCase cases[] = {
        {{48000, 2, 16}, 2, 4, 192000, 480, 4},
        {{44100, 1, 8}, 1, 1, 44100, 441, 1},
        {{96000, 6, 24}, 3, 18, 1728000, 960, 18},
        {{8000, 8, 32}, 4, 32, 256000, 80, 32},
        {{11025, 2, 16}, 2, 4, 44100, 110, 4},   // 110.25 frames, rounded down
        {{22050, 3, 20}, 2, 7, 154350, 220, 6},  // packed 60 bits, but three 2-byte containers
    };
    for (const LayoutCase& c : cases) {
        const PcmLayout& layout = c.layout;
        SCOPED_TRACE(testing::Message() << layout.SampleRate << " Hz, " << layout.Channels << "x"
                                        << layout.BitsPerSample);
        EXPECT_EQ(layout.SampleBytes(), c.sampleBytes);
        EXPECT_EQ(layout.FrameBytes(), c.frameBytes);
        EXPECT_EQ(layout.ByteRate(), c.byteRate);
        EXPECT_EQ(layout.FramesIn(10), c.framesIn10Ms);

        WAVEFORMATEX plain = {};
        layout.WritePlain(&plain);
        EXPECT_EQ(plain.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(plain.nBlockAlign, c.frameBytes);
        EXPECT_EQ(plain.nAvgBytesPerSec, c.byteRate);
        EXPECT_EQ(plain.cbSize, 0);

        WAVEFORMATEXTENSIBLE extensible = {};
        layout.WriteExtensible(0x107, &extensible);
        EXPECT_EQ(extensible.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(extensible.Format.nBlockAlign, c.extensibleAlign);
        EXPECT_EQ(extensible.Format.nAvgBytesPerSec, c.extensibleAlign * layout.SampleRate);
        EXPECT_EQ(extensible.Format.cbSize, 22);
        EXPECT_EQ(extensible.Samples.wValidBitsPerSample, layout.BitsPerSample);
        EXPECT_EQ(extensible.dwChannelMask, 0x107u);
        EXPECT_EQ(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
    }
}

TEST(PcmLayout, DefaultsToStereo16BitAt48kHz) {
    EXPECT_EQ(PcmLayout(), (PcmLayout{48000, 2, 16}));
    EXPECT_NE(PcmLayout(), (PcmLayout{48000, 2, 24}));
}

TEST(DefaultChannelMask, FollowsThePlatformsSpeakerPositions) {
    const DWORD expected[] = {0, 0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F, 0, 0};
    for (WORD channels = 0; channels < 11; ++channels) {
        EXPECT_EQ(DefaultChannelMask(channels), expected[channels]) << channels << " channels";
    }
    EXPECT_EQ(DefaultChannelMask(0xFFFF), 0u);
}

struct RoundTrip {
    PcmLayout layout;
    bool extensible;
    DWORD mask;
};

TEST(PcmBlock, ReadsBackWhatTheLayoutWrites) {
    const RoundTrip trips[] = {
        {{48000, 2, 16}, false, 0}, {{8000, 1, 8}, false, 0},      {{44100, 2, 24}, true, 0x3},
        {{96000, 6, 32}, true, 0x3F}, {{192000, 8, 16}, true, 0}, {{16000, 4, 24}, true, 0x107},
    };
    for (const RoundTrip& trip : trips) {
        WAVEFORMATEXTENSIBLE block = {};
        if (trip.extensible) {
            trip.layout.WriteExtensible(trip.mask, &block);
        } else {
            trip.layout.WritePlain(&block.Format);
        }
        const size_t bytes = trip.extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
        PcmBlock read;
        ASSERT_EQ(PcmBlock::Read(&block, bytes, &read), S_OK)
            << trip.layout.Channels << "x" << trip.layout.BitsPerSample;
        EXPECT_EQ(read.Layout, trip.layout);
        EXPECT_EQ(read.Extensible, trip.extensible);
        EXPECT_EQ(read.ValidBitsPerSample, trip.layout.BitsPerSample);
        EXPECT_EQ(read.ChannelMask, trip.mask);
        EXPECT_EQ(PcmLayout::Of(block.Format), trip.layout);
    }
}

TEST(PcmBlock, TakesAPlainBlockWithoutItsSizeField) {
    WAVEFORMATEX plain = {};
    PcmLayout{22050, 1, 16}.WritePlain(&plain);
    std::vector<BYTE> bytes(sizeof(PCMWAVEFORMAT));
    std::memcpy(bytes.data(), &plain, bytes.size());
    PcmBlock read;
    ASSERT_EQ(PcmBlock::Read(bytes.data(), bytes.size(), &read), S_OK);
    EXPECT_EQ(read.Layout, (PcmLayout{22050, 1, 16}));
}

struct Malformed {
    const char* name;
    std::function<void(WAVEFORMATEXTENSIBLE&)> change;
    size_t bytes = sizeof(WAVEFORMATEXTENSIBLE);
};

TEST(PcmBlock, RefusesMalformedAndUnsupportedBlocksUntouched) {
    const Malformed cases[] = {
        {"ShorterThanAPcmHeader", [](WAVEFORMATEXTENSIBLE&) {}, sizeof(PCMWAVEFORMAT) - 1},
        {"ExtensibleEndingBeforeItsSubFormat", [](WAVEFORMATEXTENSIBLE&) {}, sizeof(WAVEFORMATEXTENSIBLE) - 1},
        {"ExtensionSizeTooSmall", [](WAVEFORMATEXTENSIBLE& w) { w.Format.cbSize = 21; }},
        {"FloatSubFormat", [](WAVEFORMATEXTENSIBLE& w) { w.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT; }},
        {"MoreValidBitsThanTheContainer", [](WAVEFORMATEXTENSIBLE& w) { w.Samples.wValidBitsPerSample = 25; }},
        {"FloatTag", [](WAVEFORMATEXTENSIBLE& w) { w.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; }},
        {"NoChannels", [](WAVEFORMATEXTENSIBLE& w) { w.Format.nChannels = 0; w.Format.nBlockAlign = 0; }},
        {"NineChannels", [](WAVEFORMATEXTENSIBLE& w) { w.Format.nChannels = 9; w.Format.nBlockAlign = 27; }},
        {"TwelveBitSamples", [](WAVEFORMATEXTENSIBLE& w) { w.Format.wBitsPerSample = 12; w.Format.nBlockAlign = 3; }},
        {"FortyBitSamples", [](WAVEFORMATEXTENSIBLE& w) { w.Format.wBitsPerSample = 40; w.Format.nBlockAlign = 10; }},
        {"NoRate", [](WAVEFORMATEXTENSIBLE& w) { w.Format.nSamplesPerSec = 0; }},
        {"AlignmentNotTheFrame", [](WAVEFORMATEXTENSIBLE& w) { w.Format.nBlockAlign = 5; }},
    };
    for (const Malformed& c : cases) {
        WAVEFORMATEXTENSIBLE block = {};
        PcmLayout{48000, 2, 24}.WriteExtensible(0x3, &block);
        c.change(block);
        PcmBlock read;
        read.ChannelMask = 0xABCD;
        EXPECT_EQ(PcmBlock::Read(&block, c.bytes, &read), E_INVALIDARG) << c.name;
        EXPECT_EQ(read.ChannelMask, 0xABCDu) << c.name;
        EXPECT_EQ(read.Layout, PcmLayout()) << c.name;
    }
    WAVEFORMATEX plain = {};
    PcmLayout().WritePlain(&plain);
    PcmBlock read;
    EXPECT_EQ(PcmBlock::Read(nullptr, sizeof plain, &read), E_INVALIDARG);
    EXPECT_EQ(PcmBlock::Read(&plain, sizeof plain, nullptr), E_POINTER);
}

}  // namespace
