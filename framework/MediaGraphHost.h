// The platform's media-graph interfaces and structures, as the mingw-w64 platform
// headers declare them. Every framework file reaches the runtime through here.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <dshow.h>
#include <ks.h>
#include <ksmedia.h>

// Not declared by the platform headers in every toolchain.
#ifndef VFW_S_NO_MORE_ITEMS
#define VFW_S_NO_MORE_ITEMS ((HRESULT)0x00040103L)
#endif
