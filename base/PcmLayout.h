// An integer PCM layout (rate, channels, sample size), what follows from it, the
// platform's speaker table, and the wave format blocks that describe a layout: the
// capture pin offers them, the tool asks for them and the device library reads them.
//
// Two alignments, as the platform defines them: a plain block aligns to the bits of a
// frame in whole bytes, (Channels × BitsPerSample) ÷ 8, while an extensible block counts
// whole sample containers, Channels × (BitsPerSample ÷ 8). They differ only for sample
// sizes that are not a multiple of 8, which only the capture pin may be given.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstddef>

struct PcmLayout {
    // The speaker table's reach, and the most channels a layout is read with.
    static constexpr WORD MaxChannels = 8;

    DWORD SampleRate = 48000;
    WORD Channels = 2;
    WORD BitsPerSample = 16;   // the container size of one sample

    WORD SampleBytes() const { return BitsPerSample / 8; }
    UINT32 FrameBytes() const { return (static_cast<UINT32>(Channels) * BitsPerSample) / 8; }
    DWORD ByteRate() const { return FrameBytes() * SampleRate; }
    // The whole frames of that many milliseconds, rounded down.
    UINT32 FramesIn(UINT32 milliseconds) const {
        return static_cast<UINT32>(static_cast<UINT64>(SampleRate) * milliseconds / 1000);
    }

    bool operator==(const PcmLayout& other) const {
        return SampleRate == other.SampleRate && Channels == other.Channels && BitsPerSample == other.BitsPerSample;
    }
    bool operator!=(const PcmLayout& other) const { return !(*this == other); }

    // 8, 16, 24 or 32: the integer sample sizes that are read, converted and written.
    static bool IsIntegerSampleSize(WORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
    // 1 to MaxChannels.
    static bool IsChannelCount(WORD channels) { return channels >= 1 && channels <= MaxChannels; }
    // 1 to MaxChannels channels of an integer sample size at a non-zero rate.
    bool IsIntegerPcm() const {
        return IsChannelCount(Channels) && IsIntegerSampleSize(BitsPerSample) && SampleRate != 0;
    }

    // The rate, channel count and sample size of a block's first 16 bytes, unchecked.
    static PcmLayout Of(const WAVEFORMATEX& header);

    // A WAVEFORMATEX of tag WAVE_FORMAT_PCM, cbSize 0.
    void WritePlain(WAVEFORMATEX* block) const;
    // A WAVEFORMATEXTENSIBLE of KSDATAFORMAT_SUBTYPE_PCM with every container bit valid.
    void WriteExtensible(DWORD channelMask, WAVEFORMATEXTENSIBLE* block) const;

    // The block that describes the layout in a media type: a plain one up to 2 channels
    // of up to 16 bits, an extensible one beyond.
    bool NeedsExtensibleBlock() const { return Channels > 2 || BitsPerSample > 16; }
    ULONG BlockBytes() const { return NeedsExtensibleBlock() ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX); }
    // Writes that block, BlockBytes() long. Mono and stereo carry their own speaker
    // positions; more channels carry channelMask.
    void WriteBlock(DWORD channelMask, BYTE* block) const;
};

// The platform's speaker positions for 1 to MaxChannels channels; 0 for any other count.
DWORD DefaultChannelMask(WORD channels);

// What a PCM wave format block says: its layout and what only an extensible block adds.
struct PcmBlock {
    PcmLayout Layout;
    bool Extensible = false;
    WORD ValidBitsPerSample = 0;   // the container size in a plain block
    DWORD ChannelMask = 0;         // 0 in a plain block

    // S_OK when the `bytes` at `data` hold a plain or extensible integer PCM block of
    // 1 to MaxChannels channels of an integer sample size at a non-zero rate, whose
    // alignment is its frame size and whose extension is whole. E_INVALIDARG otherwise,
    // with `read` untouched; nothing past `bytes` is read.
    static HRESULT Read(const void* data, size_t bytes, PcmBlock* read);
    // The same block read for what it says, its values unchecked: S_OK for a plain
    // block or an extensible one of KSDATAFORMAT_SUBTYPE_PCM, each long enough for what
    // its kind holds. Its alignment, extension size and valid bits are not looked at.
    static HRESULT ReadFields(const void* data, size_t bytes, PcmBlock* read);
};
