/*
 * Loads VNIntrfc.dll by full path from the running program's folder, finds its VNCreateInstance
 * export, and keeps the module loaded for the object's lifetime.
 */
#include "DeviceLibrary.h"

#include <string>

namespace {

HMODULE LoadBesideProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return LoadLibraryW((folder + L"VNIntrfc.dll").c_str());
}

}  // namespace

// If the load fails, both members are null and the destructor has nothing to free.
DeviceLibrary::DeviceLibrary()
    : module_(LoadBesideProgram()),
      create_(module_ == nullptr ? nullptr
                                 : reinterpret_cast<PFN_VNCREATEINSTANCE>(
                                       reinterpret_cast<void*>(GetProcAddress(module_, "VNCreateInstance")))) {}

DeviceLibrary::~DeviceLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
}
