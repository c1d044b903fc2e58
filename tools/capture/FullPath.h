// A path as the system resolves it from the current folder: what the user reads in
// a message is the file that is opened.
#pragma once

#include <string>

// The full path, or the path as given when the system cannot make one.
std::wstring FullPath(const std::wstring& path);
