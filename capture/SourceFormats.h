// What the chosen source of a capture-device pin delivers, as the device library
// decides it (IRecordingDeviceSetup::CheckFormat and GetSourceFormat): the test of a
// wave format block, the source's own format, and the ranges that its capabilities
// list around that format. Each instance holds one unopened device object of the
// library beside this module; nothing is opened.
#pragma once

#include "CaptureCapabilities.h"
#include "ComPtr.h"
#include "RecordingSourceChoice.h"

class SourceFormats {
public:
    explicit SourceFormats(RecordingSourceChoice source);

    // S_OK when the source delivers the block exactly, and also when it cannot tell
    // now (no library, no device, no file, no sound system: the device's opening at
    // Pause reports that); E_INVALIDARG for a block that no source delivers;
    // VFW_E_TYPE_NOT_ACCEPTED for one that this source refuses.
    HRESULT Test(const WAVEFORMATEX& block);
    // The source's own format; the library's settings where the source cannot tell.
    CaptureFormat OwnFormat();
    // Channels, sample sizes and rates that the source delivers with the rest of own:
    // each the library's whole range where the source delivers both of its ends, else
    // own's alone; a rate range is searched for where the source delivers one end only.
    CapabilityRanges Ranges(const PcmLayout& own);

private:
    bool Delivers(const PcmLayout& layout);
    // The rate nearest `limit` that the source delivers, from own's rate, which it does.
    DWORD FarthestRate(PcmLayout layout, DWORD limit);
    // Whether a failure of CheckFormat is the source's refusal of the format.
    bool IsFormatRefusal(HRESULT failure);

    RecordingSourceChoice source_;
    ComPtr<IRecordingDevice> device_;
    ComPtr<IRecordingDeviceSetup> setup_;
};
