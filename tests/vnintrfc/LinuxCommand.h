// A shell command run on the Linux side from inside a test under Wine. The runtime
// starts Linux programs but hands back no process to wait on, so the command writes
// its exit status to a file when it ends, and Wait watches for that file.
#pragma once

#include "Timing.h"

#include <windows.h>

#include <optional>
#include <string>

// The runtime's translation of a Windows path to the Linux one; none outside Wine.
std::optional<std::string> UnixPath(const std::wstring& path);

class LinuxCommand {
public:
    // script: a POSIX shell command without double quotes; its streams go to /dev/null
    // unless it redirects them itself, so that it cannot hold the test's pipes.
    explicit LinuxCommand(const std::string& script);
    ~LinuxCommand();
    LinuxCommand(const LinuxCommand&) = delete;
    LinuxCommand& operator=(const LinuxCommand&) = delete;

    bool Started() const { return started_; }
    // The command's exit status, or none when it has not ended within timeoutMs.
    std::optional<int> Wait(DWORD timeoutMs = kCommandGuardMs);

    // A command runs its whole length (a tone played in real time) after the runtime
    // has started it: twice the hang guard.
    static constexpr DWORD kCommandGuardMs = 2 * kHangGuardMs;

private:
    std::wstring doneFile_;
    bool started_ = false;
    bool waited_ = false;
};
