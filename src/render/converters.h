// Per-format pixel decoders for a 32-bit XRGB 8888 screen.
#pragma once

#include <cstdint>

#include "render/pixel_formats.h"

// The reading position in the file image.
struct SourceCursor {
    uint32_t byte_pos; // byte holding the current pixel, or its first byte
    uint8_t bit_pos;   // 7..0, used only by formats narrower than a byte
};

// Moves a cursor `pixels` pixels of `bpp` bits on.
inline void advance_cursor(SourceCursor &cursor, uint64_t pixels, uint32_t bpp) {
    const uint64_t bits = pixels * bpp;
    cursor.byte_pos += static_cast<uint32_t>(bits / 8);
    const auto q = static_cast<uint8_t>(bits % 8);
    if (q > cursor.bit_pos) {
        cursor.byte_pos += 1;
        cursor.bit_pos += 8;
    }
    cursor.bit_pos -= q;
}

// Decodes the pixel at source into *destination and advances the cursor past it.
// source is the file image at byte_pos; byte_pos itself never addresses memory.
using ConvertPixelFn = void (*)(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                                uint8_t &bit_pos);
// Copies a screen pixel onto its right-hand neighbour.
using DoublePixelFn = void (*)(uint32_t *pixel);

#include "render/converters_inline.h"

// The converter for a screen depth and format code, or nullptr when there is none.
ConvertPixelFn find_convertpixel(uint16_t depth, FormatCode code);
// The pixel doubler for a screen depth, or nullptr when there is none.
DoublePixelFn find_doublepixel(uint16_t depth);
