#include "TestSignalSettings.h"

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
    SetNumber(L"VNINTRFC_SAMPLE_RATE", settings.SampleRate);
    SetNumber(L"VNINTRFC_CHANNELS", settings.Channels);
    SetNumber(L"VNINTRFC_BITS_PER_SAMPLE", settings.BitsPerSample);
    SetEnvironmentVariableW(L"VNINTRFC_SIGNAL", L"counter");
    SetEnvironmentVariableW(L"VNINTRFC_PACING", settings.Paced ? L"realtime" : L"unpaced");
    SetNumber(L"VNINTRFC_PERIOD_MS", settings.PeriodMs);
}
