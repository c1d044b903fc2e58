// Which of the device library's sources a capture-device filter records from, and how
// an instance of the audio capture category keeps that choice in its property bag: the
// value "Source", a VT_I4 open value of the device library (default recording device,
// test signal, WAV replay, the n-th active recording device) or a VT_BSTR identifier of
// a system recording device, which names the same device while others come and go.
#pragma once

#include "VNIntrfc.h"

#include <ocidl.h>

#include <string>

extern const WCHAR SourceChoiceProperty[];

struct RecordingSourceChoice {
    // Used when EndpointId is empty.
    DWORD OpenValue = VN_SOURCE_DEFAULT_DEVICE;
    std::wstring EndpointId;
};

// E_INVALIDARG when the bag names no source, names an unknown open value or an empty
// identifier; DISP_E_TYPEMISMATCH when the value is neither a number nor a text.
// Nothing is written on failure.
HRESULT ReadSourceFromBag(IPropertyBag* bag, IErrorLog* log, RecordingSourceChoice* source);
HRESULT WriteSourceToBag(IPropertyBag* bag, const RecordingSourceChoice& source);

// Opens the device object on the chosen source, in the format given (a wave format block),
// at the period given (ms; 0 for the device library's setting).
HRESULT OpenChosenSource(IRecordingDevice* device, const RecordingSourceChoice& source, const WAVEFORMATEX& format,
                         UINT32 periodMs);
