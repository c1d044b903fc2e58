// The classes of the test factory tables: their identifiers, names and the filter
// registration data that the test filters share.
#pragma once

#include "FactoryTable.h"

// In the factory table of module_tests.
inline constexpr CLSID CLSID_UnitFilter = {0x6c0f2a11, 0x3d5e, 0x4b7a, {0x9e, 0x21, 0x4a, 0x70, 0x0b, 0x5c, 0xd1, 0x01}};
inline constexpr CLSID CLSID_UnitHelper = {0x6c0f2a11, 0x3d5e, 0x4b7a, {0x9e, 0x21, 0x4a, 0x70, 0x0b, 0x5c, 0xd1, 0x02}};
inline constexpr CLSID CLSID_FailingConstruction = {0x6c0f2a11, 0x3d5e, 0x4b7a, {0x9e, 0x21, 0x4a, 0x70, 0x0b, 0x5c, 0xd1, 0x03}};
inline constexpr CLSID CLSID_NoObjectWithStatus = {0x6c0f2a11, 0x3d5e, 0x4b7a, {0x9e, 0x21, 0x4a, 0x70, 0x0b, 0x5c, 0xd1, 0x04}};
inline constexpr CLSID CLSID_NoObjectNoStatus = {0x6c0f2a11, 0x3d5e, 0x4b7a, {0x9e, 0x21, 0x4a, 0x70, 0x0b, 0x5c, 0xd1, 0x05}};
// The one class of halcyra_testmodule.ax.
inline constexpr CLSID CLSID_TestServer = {0x6c0f2a11, 0x3d5e, 0x4b7a, {0x9e, 0x21, 0x4a, 0x70, 0x0b, 0x5c, 0xd1, 0x10}};

inline constexpr WCHAR kUnitFilterName[] = L"Halcyra Unit Filter";
inline constexpr WCHAR kTestServerName[] = L"Halcyra Test Server";
inline constexpr DWORD kTestFilterMerit = MERIT_UNLIKELY;

// One output pin "Output" of MEDIATYPE_Audio, any subtype, connecting to "Input".
extern const REGFILTERPINS TestOutputPin;
