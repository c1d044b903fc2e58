#include "RequestedFormat.h"

#include "Results.h"
#include "VNIntrfc.h"

HRESULT ReadRequestedFormat(const WAVEFORMATEX* block, PcmLayout* format) {
    RETURN_HR_IF(E_POINTER, block == nullptr || format == nullptr);
    // A plain block's cbSize is not trusted; an extensible one reaches as far as it says.
    const size_t bytes =
        block->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEX) + block->cbSize : sizeof(WAVEFORMATEX);
    PcmBlock read;
    RETURN_HR_IF(E_INVALIDARG, FAILED(PcmBlock::Read(block, bytes, &read)));
    const PcmLayout& layout = read.Layout;
    // The library fills every bit of a sample's container.
    RETURN_HR_IF(E_INVALIDARG, read.ValidBitsPerSample != layout.BitsPerSample);
    RETURN_HR_IF(E_INVALIDARG, layout.SampleRate < VN_MIN_SAMPLE_RATE || layout.SampleRate > VN_MAX_SAMPLE_RATE);
    RETURN_HR_IF(E_INVALIDARG, block->nAvgBytesPerSec != layout.ByteRate());
    *format = layout;
    return S_OK;
}
