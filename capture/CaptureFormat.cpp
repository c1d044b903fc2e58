#include "CaptureFormat.h"

#include "DebugTrace.h"
#include "Results.h"
#include "VNIntrfc.h"

#include <cstddef>

namespace {

constexpr WORD kTagPcm = WAVE_FORMAT_PCM;
constexpr WORD kTagExtensible = WAVE_FORMAT_EXTENSIBLE;
constexpr ULONG kTagBytes = sizeof(WORD);
// AdoptFormat reads every field before cbSize, and the mask of an extensible block.
constexpr ULONG kHeaderBytes = offsetof(WAVEFORMATEX, cbSize);
constexpr ULONG kMaskEndBytes = offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) + sizeof(DWORD);
constexpr double kBufferSeconds = 0.05;

// Allocators take only powers of two as alignments (the platform's refuses others at
// Commit), so a frame of 6 or 12 bytes is aligned to 2 or 4; the buffer size still
// holds whole frames.
DWORD FrameAlignment(DWORD frame) { return frame & (~frame + 1); }

bool HasFormatBlock(const AM_MEDIA_TYPE& type) { return type.cbFormat != 0; }

// A block is read only as far as cbFormat says it reaches.
bool BlockHolds(const AM_MEDIA_TYPE& type, ULONG bytes) {
    return type.pbFormat != nullptr && type.cbFormat >= bytes;
}

// Reads through pbFormat unchecked; callers first establish with BlockHolds that at least
// kTagBytes are there.
WORD FormatTag(const AM_MEDIA_TYPE& type) {
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->wFormatTag;
}

}  // namespace

HRESULT BuildCaptureMediaType(CaptureFormat& format, CMediaTypeRecord& record) {
    BYTE* block = record.ReserveFormat(format.BlockBytes());
    if (block == nullptr) return E_OUTOFMEMORY;
    // Mono and stereo carry their own speaker positions; beyond, a mask once chosen is
    // kept, also across later changes of the channel count.
    if (format.Channels > 2 && format.ChannelMask == 0) format.ChannelMask = DefaultChannelMask(format.Channels);
    format.WriteBlock(format.ChannelMask, block);
    return MakeAudioMediaType(reinterpret_cast<const WAVEFORMATEX*>(block), &record, FALSE);
}

HRESULT TestCaptureMediaType(const AM_MEDIA_TYPE& type) {
    if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx) return E_INVALIDARG;
    if (!HasFormatBlock(type)) return S_OK;
    if (!BlockHolds(type, kTagBytes)) return E_INVALIDARG;
    const WORD tag = FormatTag(type);
    return tag == kTagPcm || tag == kTagExtensible ? S_OK : E_INVALIDARG;
}

bool IsDeliverable(const PcmLayout& layout) {
    return layout.IsIntegerPcm() && layout.SampleRate >= VN_MIN_SAMPLE_RATE && layout.SampleRate <= VN_MAX_SAMPLE_RATE;
}

HRESULT TestDeliverableFormat(const AM_MEDIA_TYPE& type) {
    PcmBlock block;
    if (type.subtype != MEDIASUBTYPE_PCM || FAILED(PcmBlock::ReadFields(type.pbFormat, type.cbFormat, &block))) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return IsDeliverable(block.Layout) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AdoptFormat(CaptureFormat& format, const AM_MEDIA_TYPE& type) {
    if (!HasFormatBlock(type)) return S_OK;
    if (!BlockHolds(type, kHeaderBytes)) return E_INVALIDARG;
    const WORD tag = FormatTag(type);
    if (tag != kTagPcm && tag != kTagExtensible) return E_INVALIDARG;
    if (tag == kTagExtensible && !BlockHolds(type, kMaskEndBytes)) return E_INVALIDARG;

    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    if (!PcmLayout::IsChannelCount(wave->nChannels)) return E_NOTIMPL;
    format.Channels = wave->nChannels;
    format.SampleRate = wave->nSamplesPerSec;
    format.BitsPerSample = wave->wBitsPerSample;
    if (tag == kTagExtensible) {
        format.ChannelMask = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wave)->dwChannelMask;
    }
    return S_OK;
}

DWORD TwentiethSecondBytes(const PcmLayout& layout) {
    const DWORD frame = layout.FrameBytes();
    if (frame == 0) return 0;
    const auto raw = static_cast<DWORD>(layout.ByteRate() * kBufferSeconds);
    return (raw / frame) * frame;
}

HRESULT DecideCaptureBuffers(CaptureFormat& format, IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    DebugTrace("\n DecideBufferSize");
    const DWORD frame = format.FrameBytes();
    // A frame of under one byte cannot be buffered in whole frames.
    if (frame == 0) return VFW_E_INVALIDMEDIATYPE;

    const DWORD size = TwentiethSecondBytes(format);
    request->cBuffers = 6;
    request->cbBuffer = static_cast<long>(size);
    request->cbAlign = static_cast<long>(FrameAlignment(frame));
    request->cbPrefix = 0;

    ALLOCATOR_PROPERTIES granted = {};
    RETURN_IF_FAILED(allocator->SetProperties(request, &granted));
    if (granted.cbBuffer < static_cast<long>(size)) return E_FAIL;
    format.BufferBytes = size;
    return S_OK;
}

CaptureFormat CaptureFormatOf(DWORD sampleRate, WORD channels, WORD bits, DWORD mask) {
    CaptureFormat format;
    format.SampleRate = sampleRate;
    format.Channels = channels;
    format.BitsPerSample = bits;
    format.ChannelMask = mask;
    return format;
}
