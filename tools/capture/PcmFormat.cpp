/*
 * Converts between the platform's media types, the tool's own PCM description and printable text.
 * Reading checks the type from the outside in: first the GUIDs and block size, then the extension
 * if there is one, then the numbers against each other. Building goes the other way by filling a
 * CaptureFormat and handing it to BuildMediaType, whose result is returned as it is.
 */
#include "PcmFormat.h"

#include "CaptureFormat.h"
#include "PrintedText.h"
#include "Results.h"

namespace {

bool SupportedSampleSize(WORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

HRESULT ReadPcmFormat(const AM_MEDIA_TYPE& type, PcmFormat* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, type.majortype != MEDIATYPE_Audio ||
                                              type.subtype != MEDIASUBTYPE_PCM ||
                                              type.formattype != FORMAT_WaveFormatEx ||
                                              type.pbFormat == nullptr ||
                                              type.cbFormat < sizeof(PCMWAVEFORMAT));
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    PcmFormat read;
    read.SampleRate = wave->nSamplesPerSec;
    read.Channels = wave->nChannels;
    read.BitsPerSample = wave->wBitsPerSample;
    // The tag decides how much of the block may be read. A plain block can be a 16-byte
    // PCMWAVEFORMAT, which ends before cbSize, so cbSize is looked at only here. Both the real
    // block size and the size it claims must cover the extension.
    if (wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
                                                  wave->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX));
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wave);
        RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, extensible->SubFormat != KSDATAFORMAT_SUBTYPE_PCM ||
                                                  extensible->Samples.wValidBitsPerSample > read.BitsPerSample);
        read.Extensible = true;
        read.ChannelMask = extensible->dwChannelMask;
    } else {
        RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, wave->wFormatTag != WAVE_FORMAT_PCM);
    }
    // Block align must match the container size: 2 channels of 24 bits need 6. Only a format that
    // passes reaches the caller; on failure *format is left untouched.
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, read.Channels < 1 || read.Channels > 8 ||
                                              !SupportedSampleSize(read.BitsPerSample) ||
                                              read.SampleRate == 0 ||
                                              wave->nBlockAlign != read.BlockAlign());
    *format = read;
    return S_OK;
}

HRESULT BuildPcmMediaType(DWORD sampleRate, WORD channels, WORD bitsPerSample, CMediaTypeRecord* record) {
    RETURN_HR_IF_NULL(E_POINTER, record);
    CaptureFormat format;
    format.SampleRate = sampleRate;
    format.Channels = channels;
    format.BitsPerSample = bitsPerSample;
    // Bits become bytes in the last step: 16 * 2 * 48000 = 1536000, shifted right by 3 gives
    // 192000.
    format.ByteRate = (static_cast<DWORD>(bitsPerSample) * channels * sampleRate) >> 3;
    return BuildMediaType(format, *record);
}

std::wstring DescribePcmFormat(const PcmFormat& format) {
    std::wstring description = PrintedText(L"%lu Hz, %u channel%ls, %u-bit PCM",
                                           static_cast<unsigned long>(format.SampleRate), format.Channels,
                                           format.Channels == 1 ? L"" : L"s", format.BitsPerSample);
    if (format.Extensible) {
        description += PrintedText(L" (extensible, channel mask 0x%lX)", static_cast<unsigned long>(format.ChannelMask));
    }
    return description;
}
