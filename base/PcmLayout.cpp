#include "PcmLayout.h"

#include "Results.h"

#include <ks.h>
#include <ksmedia.h>

#include <cstring>

namespace {

constexpr WORD kExtensionBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);

void WriteHeader(const PcmLayout& layout, WORD tag, WORD blockAlign, WAVEFORMATEX* block) {
    block->wFormatTag = tag;
    block->nChannels = layout.Channels;
    block->nSamplesPerSec = layout.SampleRate;
    block->nAvgBytesPerSec = blockAlign * layout.SampleRate;
    block->nBlockAlign = blockAlign;
    block->wBitsPerSample = layout.BitsPerSample;
    block->cbSize = tag == WAVE_FORMAT_EXTENSIBLE ? kExtensionBytes : 0;
}

}  // namespace

PcmLayout PcmLayout::Of(const WAVEFORMATEX& header) {
    return PcmLayout{header.nSamplesPerSec, header.nChannels, header.wBitsPerSample};
}

void PcmLayout::WritePlain(WAVEFORMATEX* block) const {
    WriteHeader(*this, WAVE_FORMAT_PCM, static_cast<WORD>(FrameBytes()), block);
}

void PcmLayout::WriteExtensible(DWORD channelMask, WAVEFORMATEXTENSIBLE* block) const {
    // Computed in 16 bits, as nBlockAlign holds it.
    WriteHeader(*this, WAVE_FORMAT_EXTENSIBLE, static_cast<WORD>(SampleBytes() * Channels), &block->Format);
    block->Samples.wValidBitsPerSample = BitsPerSample;
    block->dwChannelMask = channelMask;
    block->SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
}

void PcmLayout::WriteBlock(DWORD channelMask, BYTE* block) const {
    if (!NeedsExtensibleBlock()) {
        WritePlain(reinterpret_cast<WAVEFORMATEX*>(block));
        return;
    }
    const DWORD mask = Channels <= 2 ? DefaultChannelMask(Channels) : channelMask;
    WriteExtensible(mask, reinterpret_cast<WAVEFORMATEXTENSIBLE*>(block));
}

DWORD DefaultChannelMask(WORD channels) {
    constexpr DWORD kFront = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    constexpr DWORD kBack = SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    constexpr DWORD kSix = kFront | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY | kBack;
    static const DWORD kMasks[PcmLayout::MaxChannels + 1] = {
        0,
        SPEAKER_FRONT_CENTER,
        kFront,
        kFront | SPEAKER_LOW_FREQUENCY,
        kFront | kBack,
        kFront | SPEAKER_LOW_FREQUENCY | kBack,
        kSix,
        kSix | SPEAKER_BACK_CENTER,
        kSix | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT,
    };
    return channels <= PcmLayout::MaxChannels ? kMasks[channels] : 0;
}

HRESULT PcmBlock::ReadFields(const void* data, size_t bytes, PcmBlock* read) {
    RETURN_HR_IF_NULL(E_POINTER, read);
    RETURN_HR_IF(E_INVALIDARG, data == nullptr || bytes < sizeof(PCMWAVEFORMAT));
    // Copied, so that a short block is never read past its end.
    WAVEFORMATEXTENSIBLE wave = {};
    std::memcpy(&wave, data, bytes < sizeof wave ? bytes : sizeof wave);
    PcmBlock block;
    block.Layout = PcmLayout::Of(wave.Format);
    block.ValidBitsPerSample = wave.Format.wBitsPerSample;
    if (wave.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        RETURN_HR_IF(E_INVALIDARG, bytes < sizeof(WAVEFORMATEXTENSIBLE) || wave.SubFormat != KSDATAFORMAT_SUBTYPE_PCM);
        block.Extensible = true;
        block.ValidBitsPerSample = wave.Samples.wValidBitsPerSample;
        block.ChannelMask = wave.dwChannelMask;
    } else {
        RETURN_HR_IF(E_INVALIDARG, wave.Format.wFormatTag != WAVE_FORMAT_PCM);
    }
    *read = block;
    return S_OK;
}

HRESULT PcmBlock::Read(const void* data, size_t bytes, PcmBlock* read) {
    RETURN_HR_IF_NULL(E_POINTER, read);
    PcmBlock block;
    RETURN_IF_FAILED(ReadFields(data, bytes, &block));
    const auto* header = static_cast<const WAVEFORMATEX*>(data);
    const PcmLayout& layout = block.Layout;
    // An extensible block counts its 22 bytes of extension; a plain one may end before cbSize.
    RETURN_HR_IF(E_INVALIDARG, block.Extensible && (header->cbSize < kExtensionBytes ||
                                                    block.ValidBitsPerSample > layout.BitsPerSample));
    RETURN_HR_IF(E_INVALIDARG, !layout.IsIntegerPcm() || header->nBlockAlign != layout.FrameBytes());
    *read = block;
    return S_OK;
}
