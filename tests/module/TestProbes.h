// Looks at what registration leaves in the platform: the registry under
// HKEY_CLASSES_ROOT and the filter registry as the platform's filter mapper reports it.
#pragma once

#include "MediaGraphHost.h"

#include <optional>
#include <string>

// regsvr32 of this program's own architecture with the arguments; returns its exit
// code, and fails the test when it does not start or end.
DWORD RunRegsvr32(const std::wstring& arguments);

// The registry form of a GUID, and plain ASCII text of a UTF-16 string ("null" for none).
std::string GuidText(const GUID& guid);
std::string NarrowText(const WCHAR* text);
// "CLSID\{...}", the class key of the registry layout.
std::string ClassKeyPath(const CLSID& classId);
bool KeyExists(const std::string& path);
// A REG_SZ value (null name: the default value); nothing when it is missing or not REG_SZ.
std::optional<std::string> ReadText(const std::string& path, const char* valueName = nullptr);
// Creates the key (and the keys above it) and sets its default value.
void WriteText(const std::string& path, const std::string& text);
void DeleteTree(const std::string& path);

struct MapperMatch {
    int Count = 0;
    std::wstring FriendlyName;
};
// The filters with the class that IFilterMapper2::EnumMatchingFilters returns for an
// output of MEDIATYPE_Audio.
MapperMatch FindAudioSource(const CLSID& classId);
// Takes the filter out of the platform's filter registry, whether it was there or not.
void UnregisterFromPlatformMapper(const CLSID& classId);
