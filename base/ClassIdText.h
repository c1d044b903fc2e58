// A class identifier as StringFromGUID2 writes it.
#pragma once

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and its terminator.
constexpr int kClassIdUnits = 39;
