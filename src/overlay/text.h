// Drawing text into the back buffer with the built-in font.
#pragma once

#include <cstdint>

#include "app/status.h"

// Layout flags of print_text: horizontal (bits 0-1), vertical (bits 2-3), order (bits 4-7).
constexpr uint32_t TEXT_LEFT = 0;
constexpr uint32_t TEXT_HCENTER = 1;
constexpr uint32_t TEXT_RIGHT = 2;
constexpr uint32_t TEXT_TOP = 0;
constexpr uint32_t TEXT_VCENTER = 4;
constexpr uint32_t TEXT_BOTTOM = 8;
constexpr uint32_t TEXT_BACKWARD = 16;

// Draws one glyph cell at cell: white glyph pixels, the rest dimmed to an eighth.
void printchar(uint32_t *cell, uint32_t stride, uint8_t code);

// Measures, fits, places and draws a text; 0, or ERR_REPORTED after printing why not.
// A cell that would not lie wholly on the screen is left out; only the pairings the overlay
// never uses (TEXT_RIGHT forward, the other horizontal fields backward) can place one there.
Status print_text(uint32_t *buffer, const char *text, uint16_t length, uint32_t xres, uint32_t yres,
                  uint16_t depth, uint32_t x_margin, uint32_t y_margin, uint32_t layout);
