// terminate-run MILLISECONDS PROGRAM [ARGUMENTS...]: starts the program with this
// process's streams and ends it with TerminateProcess after that many milliseconds, as
// a task manager's "end task" does: no console event, nothing of the program runs
// after. Exits 0 when it ended the program, 1 when the program had ended before, 2
// when it could not start it or was called wrongly.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"') quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    std::wstring command;
    for (int i = 2; i < argc; ++i) command += (command.empty() ? L"" : L" ") + Quoted(argv[i]);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 2;
    CloseHandle(process.hThread);
    const bool ended = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    return ended ? 1 : 0;
}
