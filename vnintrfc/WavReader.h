// Frames of a WAV file: PCM or extensible PCM in exactly the configured format,
// read from the data chunk in order.
#pragma once

#include "FrameProducer.h"
#include "PcmLayout.h"

#include "Handles.h"

#include <memory>
#include <string>

class WavReader : public FrameProducer {
public:
    // S_OK, the Win32 error of a file that cannot be opened, or VN_E_WAV_FORMAT. For a
    // PCM file of another format, that format goes to fileFormat (when given).
    static HRESULT Open(const std::wstring& path, const PcmLayout& format, std::unique_ptr<WavReader>* out,
                        WAVEFORMATEXTENSIBLE* fileFormat = nullptr);

    UINT32 Produce(BYTE* out, UINT32 frames) override;

private:
    WavReader(UniqueFile file, UINT32 frameBytes, UINT64 dataBytes);

    UniqueFile file_;
    UINT32 frameBytes_;
    UINT64 bytesLeft_;
};
