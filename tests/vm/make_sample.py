#!/usr/bin/env python3
"""Writes the file the machine tests look at: data in which pictures appear, the way they
hide in a game archive, each in its own encoding and row width.

  offset 0x00000  a sprite sheet, 16-bit XRGB 1555, 256 pixels wide, 8 x 6 sprites of 32 x 32
  offset 0x18000  a shaded ball on a plasma, 16-bit RGB 565, 128 x 128 pixels
  offset 0x20000  an 8-bit grayscale ripple, 256 x 128 pixels
  offset 0x28000  a 1-bit bitmap font of the digits and capital letters, 128 pixels wide

The bytes depend on nothing but this script, so every run sees the same file.
"""

import math
import struct
import sys

SHEET_OFFSET = 0x00000
BALL_OFFSET = 0x18000
RIPPLE_OFFSET = 0x20000
FONT_OFFSET = 0x28000


class Random:
    """A small linear congruential generator, so the sprites never change."""

    def __init__(self, seed):
        self.state = seed

    def next(self, limit):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % limit


def xrgb1555(red, green, blue):
    return struct.pack("<H", (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3)


def rgb565(red, green, blue):
    return struct.pack("<H", (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3)


def hue(index, count):
    """A bright colour around the colour wheel."""
    angle = index * 2 * math.pi / count
    return tuple(int(127 + 127 * math.cos(angle - shift)) for shift in (0, 2.1, 4.2))


def invader(random):
    """An 8 x 8 pattern, mirrored left to right like the space invaders of old."""
    rows = []
    for _ in range(8):
        half = [random.next(100) < 55 for _ in range(4)]
        rows.append(half + half[::-1])
    return rows


def sprite_sheet():
    width, columns, rows, size = 256, 8, 6, 32
    random = Random(1987)
    pixels = [[(8, 8, 24)] * width for _ in range(rows * size)]
    for index in range(columns * rows):
        left, top = index % columns * size, index // columns * size
        colour = hue(index, columns * rows)
        shade = tuple(value * 2 // 3 for value in colour)
        pattern = invader(random)
        for y in range(size):
            for x in range(size):
                if x == 0 or y == 0:
                    pixels[top + y][left + x] = (64, 64, 96)  # the sheet's grid
                    continue
                cell_x, cell_y = (x - 4) // 3, (y - 4) // 3
                if 0 <= cell_x < 8 and 0 <= cell_y < 8 and pattern[cell_y][cell_x]:
                    # Lit from above: the lower half of each sprite is darker.
                    pixels[top + y][left + x] = shade if cell_y >= 5 else colour
    return b"".join(xrgb1555(*pixel) for row in pixels for pixel in row)


def ball():
    size, centre, radius = 128, 63.5, 44.0
    data = bytearray()
    for y in range(size):
        for x in range(size):
            dx, dy = (x - centre) / radius, (y - centre) / radius
            if dx * dx + dy * dy <= 1:
                dz = math.sqrt(1 - dx * dx - dy * dy)
                light = max(0.0, -0.4 * dx - 0.5 * dy + 0.77 * dz)
                shine = light ** 24
                colour = (min(255, int(40 + 200 * light + 255 * shine)),
                          min(255, int(20 + 90 * light + 255 * shine)),
                          min(255, int(10 + 40 * light + 255 * shine)))
            else:
                wave = math.sin(x / 9.0) + math.sin(y / 7.0) + math.sin((x + y) / 13.0)
                colour = (int(40 + 30 * math.sin(wave)), int(60 + 50 * math.sin(wave + 2)),
                          int(120 + 100 * math.sin(wave + 4)))
            data += rgb565(*colour)
    return bytes(data)


def ripple():
    width, height = 256, 128
    data = bytearray()
    for y in range(height):
        for x in range(width):
            distance = math.hypot(x - 128, (y - 64) * 1.5)
            data.append(int(127 + 120 * math.cos(distance / 5.0) * math.exp(-distance / 160)))
    return bytes(data)


# The glyphs of the bitmap font, 5 x 7 dots, one string of five dots per row.
GLYPHS = {
    "0": "01110 10001 10011 10101 11001 10001 01110",
    "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111",
    "3": "11110 00001 00001 01110 00001 00001 11110",
    "4": "00010 00110 01010 10010 11111 00010 00010",
    "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110",
    "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110",
    "9": "01110 10001 10001 01111 00001 00010 01100",
    "A": "01110 10001 10001 11111 10001 10001 10001",
    "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110",
    "D": "11100 10010 10001 10001 10001 10010 11100",
    "E": "11111 10000 10000 11110 10000 10000 11111",
    "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111",
    "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110",
    "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001",
    "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001",
    "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110",
    "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101",
    "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110",
    "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010",
    "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100",
    "Z": "11111 00001 00010 00100 01000 10000 11111",
}


def bitmap_font():
    """16 glyphs of 8 x 8 per row of 128 pixels: one byte of a row is one glyph's row."""
    characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    per_row = 16
    data = bytearray()
    for first in range(0, len(characters), per_row):
        line = characters[first:first + per_row].ljust(per_row)
        for y in range(8):
            for character in line:
                dots = GLYPHS[character].split()[y] if character != " " and y < 7 else ""
                data.append(int(dots.ljust(8, "0")[:8], 2) >> 1 if dots else 0)
    return bytes(data)


def sample():
    parts = [(SHEET_OFFSET, sprite_sheet()), (BALL_OFFSET, ball()),
             (RIPPLE_OFFSET, ripple()), (FONT_OFFSET, bitmap_font())]
    data = bytearray()
    for offset, part in parts:
        assert len(data) <= offset
        data += bytes(offset - len(data)) + part
    return bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sample.py OUTPUT")
    with open(sys.argv[1], "wb") as out:
        out.write(sample())


if __name__ == "__main__":
    main()
