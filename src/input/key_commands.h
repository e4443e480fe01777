// The key command interpreter: one key changes the view state, then the clamps run.
#pragma once

#include <cstdint>

void handle_key(uint8_t key, uint32_t &offset, uint8_t &bit, uint32_t &width, uint16_t &format,
                uint32_t &zoom, int32_t &mode, uint8_t &redraw, uint8_t &quit, uint8_t &info_hidden,
                uint8_t &hex_display, uint32_t file_size);
