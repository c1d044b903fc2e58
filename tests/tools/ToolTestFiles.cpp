#include "ToolTestFiles.h"

TempFile::TempFile() {
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // Passing 0 makes Windows pick a unique name and create an empty file, so the path already
    // exists when a test opens it.
    GetTempFileNameW(folder, L"hct", 0, name);
    path_ = name;
}

TempFile::~TempFile() { DeleteFileW(path_.c_str()); }

std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    // A file that cannot be opened reads the same as an empty one.
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        bytes.resize(read);
    }
    CloseHandle(file);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size();
    CloseHandle(file);
    return done;
}

LittleEndianBytes& LittleEndianBytes::Tag(const char (&fourCharacters)[5]) {
    // Leaves out the string's terminating zero.
    bytes_.insert(bytes_.end(), fourCharacters, fourCharacters + 4);
    return *this;
}

LittleEndianBytes& LittleEndianBytes::U16(WORD value) {
    bytes_.push_back(static_cast<BYTE>(value));
    bytes_.push_back(static_cast<BYTE>(value >> 8));
    return *this;
}

LittleEndianBytes& LittleEndianBytes::U32(DWORD value) {
    // Low half first: 0x00012345 becomes 45 23 01 00.
    U16(static_cast<WORD>(value));
    return U16(static_cast<WORD>(value >> 16));
}

LittleEndianBytes& LittleEndianBytes::Append(const std::vector<BYTE>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

LittleEndianBytes& LittleEndianBytes::PcmSubFormat() {
    return Append({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
}
