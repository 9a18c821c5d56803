/*
 * Builds the pictures the editor tests draw into and read back. A Picture is a 32-bit top-down DIB
 * section selected into its own memory DC, so GDI drawing through dc() lands in bits_, which at()
 * reads directly once GdiFlush has run. ink_box scans a picture for non-white pixels, and
 * read_client copies a window's client area into one. gdi_object_count counts the process's GDI
 * objects, so tests can compare counts before and after drawing.
 */
#include "support.h"
#include <algorithm>

Picture::Picture(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows top-down, so row y starts at bits_ + y * width, as at()
    // assumes.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    // The DC's previous object is kept so the destructor can select it back first, because a
    // bitmap still selected into a DC cannot be deleted.
    old_ = SelectObject(dc_, bitmap_);
}

Picture::~Picture() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

RECT ink_box(const Picture& p, int x0, int y0, int x1, int y1) {
    // The box starts inverted, with left at x1 and right at x0, so the first ink pixel sets all
    // four sides; with no ink it stays with right <= left.
    RECT box{x1, y1, x0, y0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.at(x, y) != white) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

void read_client(HWND window, Picture& into) {
    HDC dc = GetDC(window);
    BitBlt(into.dc(), 0, 0, into.width(), into.height(), dc, 0, 0, SRCCOPY);
    // Flushing makes the copy reach the picture's bits before the caller reads them.
    GdiFlush();
    ReleaseDC(window, dc);
}

namespace {

// One entry of the GDI handle table that the process environment block
// points to (64-bit layout); Type is 0 for a free entry.
struct GdiHandleEntry {
    uint64_t object;
    uint16_t process_id, count, unique;
    uint8_t type, flags;
    uint64_t user;
};
static_assert(sizeof(GdiHandleEntry) == 24);

// Counts the entries whose type is nonzero among the table's 0x10000 entries, and returns 0 when
// the table pointer is null.
unsigned count_handle_table() {
    const uint8_t* peb;
    asm("mov %%gs:0x60, %0" : "=r"(peb)); // the process environment block (x86_64)
    auto table = *reinterpret_cast<const GdiHandleEntry* const*>(peb + 0xF8); // GdiSharedHandleTable
    if (!table) return 0;
    unsigned live = 0;
    for (int i = 0; i < 0x10000; ++i)
        live += table[i].type != 0;
    return live;
}

} // namespace

unsigned gdi_object_count() {
    DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    // When GetGuiResources reports zero, the count comes from the handle table scan instead.
    return n ? n : count_handle_table();
}
