#include "RequestedFormat.h"

#include "Results.h"

#include <ks.h>
#include <ksmedia.h>

namespace {

// The ranges of the format settings.
constexpr DWORD kLowestRate = 1000;
constexpr DWORD kHighestRate = 384000;
constexpr WORD kMostChannels = 8;

bool IsDeliveredSize(WORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool IsIntegerPcm(const WAVEFORMATEX& block) {
    if (block.wFormatTag == WAVE_FORMAT_PCM) return true;
    if (block.wFormatTag != WAVE_FORMAT_EXTENSIBLE || block.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        return false;
    }
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(block);
    // The library fills every bit of a sample's container.
    return extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM && extensible.Samples.wValidBitsPerSample == block.wBitsPerSample;
}

}  // namespace

HRESULT ReadRequestedFormat(const WAVEFORMATEX* block, PcmFormat* format) {
    RETURN_HR_IF(E_POINTER, block == nullptr || format == nullptr);
    RETURN_HR_IF(E_INVALIDARG, !IsIntegerPcm(*block));
    RETURN_HR_IF(E_INVALIDARG, block->nChannels == 0 || block->nChannels > kMostChannels);
    RETURN_HR_IF(E_INVALIDARG, !IsDeliveredSize(block->wBitsPerSample));
    RETURN_HR_IF(E_INVALIDARG, block->nSamplesPerSec < kLowestRate || block->nSamplesPerSec > kHighestRate);
    PcmFormat requested;
    requested.SampleRate = block->nSamplesPerSec;
    requested.Channels = block->nChannels;
    requested.BitsPerSample = block->wBitsPerSample;
    RETURN_HR_IF(E_INVALIDARG, block->nBlockAlign != requested.FrameBytes() ||
                                   block->nAvgBytesPerSec != requested.FrameBytes() * requested.SampleRate);
    *format = requested;
    return S_OK;
}
