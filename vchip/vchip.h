// The virtual chip's exports, for programs that link it directly (its tests):
// the 36 D2XX entry points, the Win32-style ones and the test hook.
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

VCHIP_EXPORT FT_HANDLE FT_API FT_W32_CreateFile(const char* lpszName, uint32_t dwAccess, uint32_t dwShareMode,
                                                void* lpSecurityAttributes, uint32_t dwCreate,
                                                uint32_t dwAttrsAndFlags, void* hTemplate);
VCHIP_EXPORT FT_BOOL FT_API FT_W32_CloseHandle(FT_HANDLE ftHandle);
VCHIP_EXPORT FT_BOOL FT_API FT_W32_WriteFile(FT_HANDLE ftHandle, void* lpBuffer, uint32_t nBufferSize,
                                             uint32_t* lpBytesWritten, FT_OVERLAPPED* lpOverlapped);
VCHIP_EXPORT FT_BOOL FT_API FT_W32_GetOverlappedResult(FT_HANDLE ftHandle, FT_OVERLAPPED* lpOverlapped,
                                                       uint32_t* lpdwBytesTransferred, FT_BOOL bWait);
VCHIP_EXPORT uint32_t FT_API FT_W32_GetLastError(FT_HANDLE ftHandle);

// Makes the library as freshly loaded (settings, handles, counters, log, VCD
// files); only the time origin stays.
VCHIP_EXPORT void VChip_Reload();
}
