#!/usr/bin/env python3
"""Draws the program icon, resources/velkaro.ico: one 32 x 32 image with 16
colours (the standard 16-colour palette), two digital traces on a dark panel.
Run it again after a change and commit the icon with it:
  python3 resources/make_icon.py resources/velkaro.ico
"""
import struct
import sys

SIZE = 32
# The standard 16-colour palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, GREY, SILVER, LIME, YELLOW, WHITE = 0, 4, 8, 7, 10, 11, 15
TRANSPARENT = None


def square_wave(pixels, colour, low, high, edges):
    """A trace that is low between rows and toggles at the given columns."""
    level = low
    x = 3
    for edge in edges + [SIZE - 3]:
        for cx in range(x, edge + 1):
            pixels[level][cx] = colour
        if edge != SIZE - 3:
            for y in range(min(low, high), max(low, high) + 1):
                pixels[y][edge] = colour
            level = high if level == low else low
        x = edge


def draw():
    px = [[TRANSPARENT] * SIZE for _ in range(SIZE)]
    # Panel with cut corners and a light frame.
    for y in range(1, SIZE - 1):
        for x in range(1, SIZE - 1):
            corner = (x in (1, SIZE - 2)) and (y in (1, SIZE - 2))
            if not corner:
                edge = x in (1, SIZE - 2) or y in (1, SIZE - 2)
                px[y][x] = SILVER if edge else NAVY
    # Grid dots.
    for y in range(4, SIZE - 3, 4):
        for x in range(4, SIZE - 3, 4):
            px[y][x] = GREY
    square_wave(px, YELLOW, 13, 6, [6, 10, 14, 18, 22, 26])
    square_wave(px, LIME, 25, 18, [10, 18, 26])
    return px


def ico(px):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = px[y]
        for x in range(0, SIZE, 2):
            a = row[x] if row[x] is not None else 0
            b = row[x + 1] if row[x + 1] is not None else 0
            xor.append(a << 4 | b)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += bits.to_bytes(4, "big")
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "velkaro.ico", "wb") as f:
        f.write(ico(draw()))
