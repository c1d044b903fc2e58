/*
 * Writes each non-zero format number as decimal text to its environment variable, stopping at the
 * first failure.
 */
#include "FormatSettings.h"

#include "Results.h"
#include "VNIntrfc.h"

#include <string>

namespace {

// The range is not checked here: 9 channels is stored with S_OK, and the library's next Open
// refuses it.
HRESULT SetNumber(const wchar_t* variable, DWORD value) {
    if (value == 0) return S_OK;
    RETURN_IF_WIN32_BOOL_FALSE(SetEnvironmentVariableW(variable, std::to_wstring(value).c_str()));
    return S_OK;
}

}  // namespace

HRESULT SetFormatSettings(DWORD sampleRate, WORD channels, WORD bitsPerSample) {
    RETURN_IF_FAILED(SetNumber(VN_ENV_SAMPLE_RATE, sampleRate));
    RETURN_IF_FAILED(SetNumber(VN_ENV_CHANNELS, channels));
    return SetNumber(VN_ENV_BITS_PER_SAMPLE, bitsPerSample);
}
