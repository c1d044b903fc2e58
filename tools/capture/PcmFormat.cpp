#include "PcmFormat.h"

#include "PrintedText.h"
#include "Results.h"

HRESULT ReadPcmFormat(const AM_MEDIA_TYPE& type, PcmBlock* format) {
    RETURN_HR_IF_NULL(E_POINTER, format);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
                                              type.formattype != FORMAT_WaveFormatEx);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, FAILED(PcmBlock::Read(type.pbFormat, type.cbFormat, format)));
    return S_OK;
}

HRESULT BuildPcmMediaType(DWORD sampleRate, WORD channels, WORD bitsPerSample, CMediaTypeRecord* record) {
    RETURN_HR_IF_NULL(E_POINTER, record);
    // The block the pin writes for a format that brought no mask of its own.
    const PcmLayout layout{sampleRate, channels, bitsPerSample};
    BYTE* block = record->ReserveFormat(layout.BlockBytes());
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, block);
    layout.WriteBlock(DefaultChannelMask(channels), block);
    return MakeAudioMediaType(reinterpret_cast<const WAVEFORMATEX*>(block), record, FALSE);
}

std::wstring DescribePcmFormat(const PcmLayout& format) {
    return PrintedText(L"%lu Hz, %u channel%ls, %u-bit PCM", static_cast<unsigned long>(format.SampleRate),
                       format.Channels, format.Channels == 1 ? L"" : L"s", format.BitsPerSample);
}

std::wstring DescribePcmFormat(const PcmBlock& format) {
    std::wstring description = DescribePcmFormat(format.Layout);
    if (format.Extensible) {
        description += PrintedText(L" (extensible, channel mask 0x%lX)", static_cast<unsigned long>(format.ChannelMask));
    }
    return description;
}
