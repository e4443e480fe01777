/*
 * The header's extern declaration gives this const table external linkage.
 */
#include "overlay/font.h"
const uint8_t font_glyphs[FONT_GLYPH_COUNT][GLYPH_HEIGHT] = {};
