// An independent oracle of the renderer: each screen pixel decoded on its own from the bit
// address of its source pixel, with none of the renderer's cursors, tables or loops. Shared
// by the renderer's tests and its fuzz target.
#pragma once

#include <cstdint>

#include "render/pixel_formats.h"

struct View {
    uint32_t file_size;
    uint32_t offset;
    uint8_t bit;
    uint32_t width;
    FormatCode code;
    uint32_t xres;
    uint32_t yres;
    uint32_t zoom;
};

inline uint32_t oracle_gray(uint32_t value, uint32_t bits) {
    const uint32_t level = value * 255 / ((1u << bits) - 1);
    return level << 16 | level << 8 | level;
}

inline uint32_t oracle_widen(uint32_t value, uint32_t bits) {
    return (value << (8 - bits) | value >> (2 * bits - 8)) & 0xFF;
}

// Pixel n of the run from (offset, bit) in a format narrower than a byte, or false when its
// byte lies beyond the file. Bit addresses count from bit 7 of byte 0.
inline bool oracle_narrow(const uint8_t *file, const View &view, uint64_t n, uint32_t &pixel) {
    const uint32_t bits = view.code & 0xFF;
    const uint64_t address = uint64_t{view.offset} * 8 + (7 - view.bit) + n * bits;
    if (address / 8 >= view.file_size) {
        return false;
    }
    const uint8_t byte = file[address / 8];
    uint32_t field = static_cast<uint32_t>(address % 8) / bits; // 0 is the top field
    if (view.code & FMT_NIBBLE_SWAP) {
        field = 1 - field;
    }
    const uint32_t value = (byte >> (8 - bits * (field + 1))) & ((1u << bits) - 1);
    pixel = oracle_gray(value, bits);
    return true;
}

inline bool oracle_wide(const uint8_t *file, const View &view, uint64_t n, uint32_t &pixel) {
    const uint32_t bytes = (view.code & 0xFF) / 8;
    const uint64_t first = view.offset + n * bytes;
    if (first + bytes > view.file_size) {
        return false;
    }
    const uint8_t *p = &file[first];
    const uint32_t word = p[0] + 256u * (bytes > 1 ? p[1] : 0);
    uint32_t red = 0, green = 0, blue = 0, top = 0;
    switch (view.code) {
    case 0x0008:
        red = green = blue = p[0];
        break;
    case 0x0010:
        red = oracle_widen(word / 1024 % 32, 5);
        green = oracle_widen(word / 32 % 32, 5);
        blue = oracle_widen(word % 32, 5);
        break;
    case 0x0110:
        red = oracle_widen(word / 2048, 5);
        green = oracle_widen(word / 32 % 64, 6);
        blue = oracle_widen(word % 32, 5);
        break;
    case 0x0018:
        red = p[0], green = p[1], blue = p[2];
        break;
    case 0x0020:
        blue = p[0], green = p[1], red = p[2], top = p[3];
        break;
    }
    pixel = top << 24 | red << 16 | green << 8 | blue;
    return true;
}

// The screen pixel at (x, y): source pixel y / zoom * width + x / zoom when that square fits
// on the screen, lies within the row's width and the pixel is in the file; black otherwise.
inline uint32_t oracle_screen_pixel(const uint8_t *file, const View &view, uint32_t x, uint32_t y) {
    const uint32_t column = x / view.zoom;
    const uint32_t row = y / view.zoom;
    if (column >= view.xres / view.zoom || row >= view.yres / view.zoom || column >= view.width ||
        view.offset >= view.file_size) {
        return 0;
    }
    const uint64_t n = uint64_t{row} * view.width + column;
    uint32_t pixel = 0;
    const bool present = (view.code & 0xFF) < 8 ? oracle_narrow(file, view, n, pixel)
                                                : oracle_wide(file, view, n, pixel);
    return present ? pixel : 0;
}
