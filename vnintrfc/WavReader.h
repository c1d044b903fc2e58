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

    // The file's own format, when it is a PCM file that the replay can deliver (every
    // bit of a sample valid, a data chunk): S_OK, or the failures of Open.
    static HRESULT ReadFormat(const std::wstring& path, WAVEFORMATEXTENSIBLE* fileFormat);

    UINT32 Produce(BYTE* out, UINT32 frames) override;

private:
    WavReader(UniqueFile file, UINT32 frameBytes, UINT64 dataBytes);
    // Open, for the configured format or (format null) for the file's own.
    static HRESULT OpenFile(const std::wstring& path, const PcmLayout* format, std::unique_ptr<WavReader>* out,
                            WAVEFORMATEXTENSIBLE* fileFormat);

    UniqueFile file_;
    UINT32 frameBytes_;
    UINT64 bytesLeft_;
};
