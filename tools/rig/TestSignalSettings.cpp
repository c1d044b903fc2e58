#include "TestSignalSettings.h"

#include "FormatSettings.h"
#include "VNIntrfc.h"

#include <cstdio>

namespace {

void SetNumber(const wchar_t* variable, unsigned long value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%lu", value);
    SetEnvironmentVariableW(variable, text);
}

}  // namespace

std::string TestSignalSettings::Described() const {
    char text[96];
    std::snprintf(text, sizeof text, "%lu Hz, %u ch, %u-bit, %s", static_cast<unsigned long>(SampleRate), Channels,
                  BitsPerSample, Paced ? "paced" : "unpaced");
    return text;
}

void ApplyTestSignalSettings(const TestSignalSettings& settings) {
    SetFormatSettings(settings.SampleRate, settings.Channels, settings.BitsPerSample);
    SetEnvironmentVariableW(VN_ENV_SIGNAL, VN_SIGNAL_COUNTER);
    SetEnvironmentVariableW(VN_ENV_PACING, settings.Paced ? VN_PACING_REALTIME : VN_PACING_UNPACED);
    SetNumber(VN_ENV_PERIOD_MS, settings.PeriodMs);
}
