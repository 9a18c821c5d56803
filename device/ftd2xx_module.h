// Run-time binding of the D2XX library (FTD2XX.dll on Windows, libftd2xx.so
// elsewhere).
#pragma once
#include "device/d2xx.h"

struct D2xxTable {
    void* ftModule = nullptr;
    // Set by a back end that fills the table itself: releases it instead of
    // unloading ftModule.
    void (*ftRelease)() = nullptr;
#define D2XX_TABLE_MEMBER(name, params) PFN_FT_##name ft_##name = nullptr;
    D2XX_ENTRY_POINTS(D2XX_TABLE_MEMBER)
#undef D2XX_TABLE_MEMBER
    // Null when the library lacks them (and in the tables other back ends fill).
#define D2XX_W32_TABLE_MEMBER(name) PFN_FT_##name ft_##name = nullptr;
    D2XX_W32_ENTRY_POINTS(D2XX_W32_TABLE_MEMBER)
#undef D2XX_W32_TABLE_MEMBER

    bool has_overlapped_writes() const {
        return ft_W32_CreateFile && ft_W32_CloseHandle && ft_W32_WriteFile && ft_W32_GetOverlappedResult &&
               ft_W32_GetLastError;
    }
};

extern D2xxTable d2xx;

// A loaded library's entry points into the table (its module too): false when
// one of the 36 is missing; the Win32-style ones are bound when present.
bool bind_entry_points(void* module, D2xxTable& table);
// 1 when the library and all 36 entry points were bound, 0 otherwise; the
// Win32-style ones are bound when present.
int LoadFTD2XXDLL();
// Releases the library (or the back end that filled the table); the table
// is empty afterwards.
void FreeFTD2XXDLL();
