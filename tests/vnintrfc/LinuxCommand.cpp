/*
 * Runs a shell command on the Linux side and learns of its end from a file alone. The constructor
 * picks a fresh file name, translates it to the Linux path and starts the shell, whose last act is
 * to put the exit status there. Wait polls for the file, and the destructor waits if nobody has,
 * then deletes it.
 */
#include "LinuxCommand.h"

#include "Handles.h"
#include "ModuleLookup.h"
#include "WavFileWriter.h"

#include <atomic>

namespace {

constexpr DWORD kLookEveryMs = 20;

std::wstring FreshDoneFile() {
    static std::atomic<int> next{0};
    return TemporaryPath((L"done-" + std::to_wstring(next++)).c_str());
}

}  // namespace

std::optional<std::string> UnixPath(const std::wstring& path) {
    using Translate = char*(CDECL*)(LPCWSTR);
    const auto translate = ProcAddress<Translate>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (translate == nullptr) return std::nullopt;
    char* unix = translate(path.c_str());
    if (unix == nullptr) return std::nullopt;
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

LinuxCommand::LinuxCommand(const std::string& script) : doneFile_(FreshDoneFile()) {
    const auto done = UnixPath(doneFile_);
    if (!done) return;
    DeleteFileW(doneFile_.c_str());
    // The status goes to a .part file that is then renamed, so Wait can't open the file before the
    // number is in it.
    const std::string line = "/bin/sh -c \"exec </dev/null >/dev/null 2>&1; " + script + "; echo $? > '" + *done +
                             ".part' && mv '" + *done + ".part' '" + *done + "'\"";
    std::wstring command(line.begin(), line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    started_ = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    if (!started_) return;
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    if (process.hThread != nullptr) CloseHandle(process.hThread);
}

LinuxCommand::~LinuxCommand() {
    if (started_ && !waited_) Wait();
    DeleteFileW(doneFile_.c_str());
}

std::optional<int> LinuxCommand::Wait(DWORD timeoutMs) {
    if (!started_) return std::nullopt;
    for (DWORD waited = 0;; waited += kLookEveryMs) {
        UniqueHandle file(CreateFileW(doneFile_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        if (file.get() != INVALID_HANDLE_VALUE) {
            waited_ = true;
            char text[16] = {};
            DWORD got = 0;
            ReadFile(file.get(), text, sizeof text - 1, &got, nullptr);
            return atoi(text);
        }
        // Gives up the invalid value so that the holder does not close it as a handle.
        file.release();
        if (waited >= timeoutMs) break;
        Sleep(kLookEveryMs);
    }
    // After a full guard's wait the destructor does not wait a second time; a shorter wait that
    // ran out leaves it to do so.
    if (timeoutMs >= kCommandGuardMs) waited_ = true;
    return std::nullopt;
}
