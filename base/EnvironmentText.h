// Environment variables in text, as ExpandEnvironmentStrings sees them (%NAME%).
#pragma once

#include <string>

// The name of the first %NAME% in the text that names no environment variable of this
// process, which expansion leaves as it stands; empty when every one is defined.
std::wstring FirstUndefinedVariable(const std::wstring& text);
