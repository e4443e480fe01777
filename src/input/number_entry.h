// Typing a width or an offset at its prompt, on the shared entry line.
#pragma once

#include <cstdint>

// One key in MODE_WIDTH or MODE_OFFSET; Enter applies the text to width or offset.
void number_entry_key(uint8_t key, int32_t &mode, uint8_t &redraw, uint32_t &width,
                      uint32_t &offset);

// The number of a typed text, as Enter reads it: sign, base and the low 32 bits.
struct EntryNumber {
    int sign; // +1 add, -1 subtract, 0 replace
    uint32_t value;
};
EntryNumber parse_entry_text(const char *text, uint16_t length);
