#!/usr/bin/env python3
"""Writes the example waveforms of this folder in the program's own file
format: one decimal value per line, CR LF between lines, none after the last.
  python3 examples/make_examples.py examples
"""
import os
import sys


def binary_counter():
    # D0..D7 count 0..255.
    return list(range(256))


def walking_one():
    # One high pin walks from D0 to D7.
    return [1 << k for k in range(8)]


def clock_divider():
    # Dk runs at f / 2^(k+1), every pin starting high: D0 at f/2, D1 at f/4, ...
    return [255 - i for i in range(256)]


def spi_frame(data=(0xA5, 0x3C)):
    # D0 clock (idle low, data taken on the rising edge), D1 data, most
    # significant bit first, D2 chip select (active low).
    clk, mosi, cs = 1, 2, 4
    samples = [cs] * 4
    for byte in data:
        for bit in range(7, -1, -1):
            level = mosi if byte >> bit & 1 else 0
            samples += [level, level | clk]
    samples += [0, cs, cs, cs]
    return samples


def write(folder, name, samples):
    with open(os.path.join(folder, name), "wb") as f:
        f.write("\r\n".join(str(v) for v in samples).encode("ascii"))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write(folder, "binary_counter.txt", binary_counter())
    write(folder, "walking_one.txt", walking_one())
    write(folder, "clock_divider.txt", clock_divider())
    write(folder, "spi_frame.txt", spi_frame())
