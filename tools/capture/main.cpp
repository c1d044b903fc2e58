// halcyra-capture: captures audio through the Varnock Halcyra Filter into a WAV file.
#include "CaptureOptions.h"
#include "CaptureSession.h"
#include "ConsoleText.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    SetConsoleOutputCP(CP_UTF8);
    const std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    CaptureOptions options;
    std::wstring error;
    if (!ParseCaptureOptions(arguments, &options, &error)) {
        WriteText(stderr, L"halcyra-capture: " + error + L"\nTry 'halcyra-capture --help'.\n");
        return static_cast<int>(ExitCode::Usage);
    }
    if (options.Check) {
        const ExitCode checked = RunCaptureSession(options);
        if (checked != ExitCode::Success) return static_cast<int>(checked);
        WriteText(stdout, UsesSound(options) ? L"sound: yes\n" : L"sound: no\n");
        return static_cast<int>(ExitCode::Success);
    }
    if (options.Help) {
        WriteText(stdout, CaptureUsage());
        return static_cast<int>(ExitCode::Success);
    }
    return static_cast<int>(RunCaptureSession(options));
}
