#include "ErrorText.h"

#include "Handles.h"
#include "PrintedText.h"

namespace {

std::wstring MessageFrom(HMODULE module, HRESULT hr) {
    // Inserts are ignored because no arguments are passed for placeholders such as %1.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(flags, module, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer),
                                        0, nullptr);
    // When no message is found, buffer is still null and length is 0, which gives an empty string;
    // LocalFree accepts null.
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

}  // namespace

std::wstring ErrorText(HRESULT hr) {
    const std::wstring code = PrintedText(L"0x%08lX", static_cast<unsigned long>(hr));
    std::wstring text = MessageFrom(nullptr, hr);
    if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_ITF) {
        // The media runtime keeps the texts of its VFW_E_ codes in its own module.
        const UniqueModule quartz(LoadLibraryExW(L"quartz.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (quartz) text = MessageFrom(quartz.get(), hr);
    }
    return text.empty() ? code : code + L" (" + text + L")";
}
