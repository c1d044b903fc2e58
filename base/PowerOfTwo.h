// Whether a count is a power of two, as an alignment must be.
#pragma once

#include <windows.h>

inline bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }
