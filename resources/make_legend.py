#!/usr/bin/env python3
"""Draws the editor's key legend, resources/legend.bmp: 222 x 200, 8 bits per
pixel, a 236-colour palette, white background. Four rows of keys that stand
beside the editor's four legend labels:
  row 1: Right, Left, Up, Down        row 2: PgUp, PgDn, Home, End
  row 3: -, 0, 1, N                   row 4: -, -, -, Enter
Run it again after a change and commit the bitmap with it:
  python3 resources/make_legend.py resources/legend.bmp
"""
import struct
import sys

WIDTH, HEIGHT = 222, 200
KEY_W, KEY_H = 46, 43
COLUMN_X = [8, 61, 114, 167]  # 53 pixels apart
ROW_Y = [5, 54, 103, 152]  # 49 pixels apart

# Palette indices; the rest of the 236 entries are a grey ramp, unused.
WHITE, BLACK, FACE, EDGE, SHADOW, LIGHT = 0, 1, 2, 3, 4, 5
PALETTE = [(255, 255, 255), (0, 0, 0), (236, 236, 236), (80, 80, 80), (170, 170, 170), (250, 250, 250)]
PALETTE += [(v, v, v) for v in (round(i * 255 / 229) for i in range(236 - len(PALETTE)))]

# A 5 x 8 pixel font: the letters the legend needs (rows top to bottom, the
# last row is the descender of g and p).
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110", "00000"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110", "00000"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110", "00000"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111", "00000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001", "00000"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001", "00000"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000", "00000"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110", "00000"],
    "d": ["00001", "00001", "01111", "10001", "10001", "10011", "01101", "00000"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110", "00000"],
    "g": ["00000", "00000", "01111", "10001", "10001", "01111", "00001", "01110"],
    "m": ["00000", "00000", "11010", "10101", "10101", "10101", "10101", "00000"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001", "00000"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110", "00000"],
    "p": ["00000", "00000", "11110", "10001", "10001", "11110", "10000", "10000"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000", "00000"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110", "00000"],
}

pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]


def put(x, y, colour):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        pixels[y][x] = colour


def fill(x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(x, y, colour)


def key(x, y):
    """A key cap with rounded corners, a dark outline and a shadow below right."""
    fill(x + 2, y + 2, x + KEY_W, y + KEY_H, SHADOW)
    fill(x + 1, y, x + KEY_W - 3, y + KEY_H - 2, EDGE)
    fill(x, y + 1, x + KEY_W - 2, y + KEY_H - 3, EDGE)
    fill(x + 1, y + 1, x + KEY_W - 3, y + KEY_H - 3, FACE)
    fill(x + 2, y + 2, x + KEY_W - 4, y + 4, LIGHT)


def text(s, cx, cy, scale):
    """Text centred on (cx, cy), each font pixel scale x scale."""
    w = (len(s) * 6 - 1) * scale
    x0 = cx - w // 2
    y0 = cy - 7 * scale // 2
    for i, ch in enumerate(s):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    fill(x0 + (i * 6 + col) * scale, y0 + row * scale,
                         x0 + (i * 6 + col + 1) * scale, y0 + (row + 1) * scale, BLACK)


def arrow(cx, cy, dx, dy):
    """A filled arrow 24 pixels long through (cx, cy), pointing along (dx, dy)."""
    def at(along, across):  # along the arrow, across it
        return cx + along * dx - across * dy, cy + along * dy + across * dx
    for along in range(-12, 3):  # shaft
        for across in range(-2, 2):
            put(*at(along, across), BLACK)
    for i in range(0, 11):  # head: a triangle 10 long and 21 wide at its base
        for across in range(-(10 - i), 10 - i + 1):
            put(*at(2 + i, across), BLACK)


def centre(col, row):
    return COLUMN_X[col] + (KEY_W - 3) // 2, ROW_Y[row] + (KEY_H - 3) // 2


for col, (dx, dy) in enumerate([(1, 0), (-1, 0), (0, -1), (0, 1)]):
    key(COLUMN_X[col], ROW_Y[0])
    arrow(*centre(col, 0), dx, dy)
for col, name in enumerate(["PgUp", "PgDn", "Home", "End"]):
    key(COLUMN_X[col], ROW_Y[1])
    text(name, *centre(col, 1), 1)
for col, name in [(1, "0"), (2, "1"), (3, "N")]:
    key(COLUMN_X[col], ROW_Y[2])
    text(name, *centre(col, 2), 3)
key(COLUMN_X[3], ROW_Y[3])
cx, cy = centre(3, 3)
text("Enter", cx, cy - 5, 1)
# The return sign under the word: a hook and a small arrow head.
fill(cx + 7, cy + 3, cx + 9, cy + 11, BLACK)
fill(cx - 8, cy + 9, cx + 9, cy + 11, BLACK)
for i in range(5):
    fill(cx - 12 + i, cy + 10 - i, cx - 11 + i, cy + 11 + i, BLACK)


def bmp():
    stride = (WIDTH + 3) & ~3
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    rows = b"".join(bytes(pixels[y]) + b"\0" * (stride - WIDTH) for y in reversed(range(HEIGHT)))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows), 2835, 2835, len(PALETTE), 0)
    return header + info + palette + rows


if __name__ == "__main__":
    assert len(PALETTE) == 236
    with open(sys.argv[1] if len(sys.argv) > 1 else "legend.bmp", "wb") as f:
        f.write(bmp())
