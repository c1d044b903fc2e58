#include "EnvironmentText.h"

#include <windows.h>

std::wstring FirstUndefinedVariable(const std::wstring& text) {
    for (size_t open = text.find(L'%'); open != std::wstring::npos;) {
        const size_t close = text.find(L'%', open + 1);
        if (close == std::wstring::npos) break;
        const std::wstring name = text.substr(open + 1, close - open - 1);
        SetLastError(ERROR_SUCCESS);
        if (!name.empty() && GetEnvironmentVariableW(name.c_str(), nullptr, 0) == 0 &&
            GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return name;
        }
        // A defined variable is replaced whole; an empty pair is left as it stands.
        open = text.find(L'%', close + (name.empty() ? 0 : 1));
    }
    return {};
}
