// Why a file that the device library refused to replay is not a WAV file of integer
// PCM, read from the file's own header: the library says only that it is not.
#pragma once

#include <string>

struct WavFileFault {
    std::wstring Text;         // "is not a WAV file: ...", "is cut short ...", "holds ..."; empty when none is seen
    bool Convertible = false;  // a readable WAV file whose audio another encoding holds
};

WavFileFault FindWavFileFault(const std::wstring& path);
