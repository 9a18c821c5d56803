// The listing's highlighted line, put on the edit control.
#pragma once
#include "core/listing.h"

#include <windows.h>

// Scrolled straight to its line, not through the top (each scroll repaints
// the listing), then selected, which then needs no scroll of its own; what is
// already so is left alone.
void show_listing_selection(HWND edit, const ListingSelection& sel);
