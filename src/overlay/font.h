// The built-in 8x16 font for the character codes 32 to 127.
#pragma once

#include <cstdint>

constexpr unsigned FONT_FIRST_CODE = 32;
constexpr unsigned FONT_GLYPH_COUNT = 96;
constexpr unsigned GLYPH_WIDTH = 8;
constexpr unsigned GLYPH_HEIGHT = 16;

// Glyph of code c is font_glyphs[c - 32]; byte r is pixel row r, bit 7 the leftmost pixel.
extern const uint8_t font_glyphs[FONT_GLYPH_COUNT][GLYPH_HEIGHT];
