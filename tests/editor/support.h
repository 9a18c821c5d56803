// Pictures to draw into and read back, for the editor's tests and bench.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr uint32_t white = 0xFFFFFF, black = 0x000000, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;

// A top-down 32-bit picture selected into its own memory drawing context.
class Picture {
  public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The colour at (x, y) as 0xRRGGBB.
    uint32_t at(int x, int y) const { return bits_[y * width_ + x] & 0xFFFFFF; }

  private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t* bits_ = nullptr;
};

// The bounding box of the non-white pixels within [x0, x1) x [y0, y1); empty
// (right <= left) when there are none.
RECT ink_box(const Picture& p, int x0, int y0, int x1, int y1);

// The window's client area as it is on the screen.
void read_client(HWND window, Picture& into);

// The process's GDI objects: GetGuiResources, or where that is a stub (Wine)
// the live entries of the process's GDI handle table.
unsigned gdi_object_count();
