/*
 * Puts a ListingSelection on an edit control: scrolls by the difference from the current first
 * visible line, then sets the selection, each only when it differs.
 */
#include "ui/listing_view.h"

void show_listing_selection(HWND edit, const ListingSelection& sel) {
    int first = static_cast<int>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (first != sel.scroll_lines) SendMessageW(edit, EM_LINESCROLL, 0, sel.scroll_lines - first);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (static_cast<int>(start) != sel.start || static_cast<int>(end) != sel.end)
        SendMessageW(edit, EM_SETSEL, sel.start, sel.end);
}
