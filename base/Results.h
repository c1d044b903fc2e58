// Early-return error flow: the happy path reads straight down.
#pragma once

#include <windows.h>

inline HRESULT HResultFromWin32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

inline HRESULT HResultFromLastError() {
    const DWORD error = GetLastError();
    return error == 0 ? E_FAIL : HResultFromWin32(error);
}

#define RETURN_IF_FAILED(expr)                   \
    do {                                         \
        const HRESULT hr_ = (expr);              \
        if (FAILED(hr_)) return hr_;             \
    } while (0)

#define RETURN_HR_IF(hr, condition)              \
    do {                                         \
        if (condition) return (hr);              \
    } while (0)

#define RETURN_HR_IF_NULL(hr, ptr) RETURN_HR_IF(hr, (ptr) == nullptr)

#define RETURN_IF_WIN32_BOOL_FALSE(expr)         \
    do {                                         \
        if (!(expr)) return HResultFromLastError(); \
    } while (0)
