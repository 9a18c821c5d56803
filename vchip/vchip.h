// The virtual chip's exports, for programs that link it directly (its tests):
// the 36 D2XX entry points and the test hook.
#pragma once
#include "device/d2xx.h"

#if defined(_WIN32) && defined(VCHIP_BUILD)
#define VCHIP_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define VCHIP_EXPORT __declspec(dllimport)
#else
#define VCHIP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
#define VCHIP_DECLARE(name, params) VCHIP_EXPORT FT_STATUS FT_API FT_##name params;
D2XX_ENTRY_POINTS(VCHIP_DECLARE)
#undef VCHIP_DECLARE

// Makes the library as freshly loaded (settings, handles, counters, log, VCD
// files); only the time origin stays.
VCHIP_EXPORT void VChip_Reload();
}
