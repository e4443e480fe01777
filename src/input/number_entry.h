// Typing a width or an offset at its prompt, on the shared entry line.
#pragma once

#include <cstdint>

#include "app/view_state.h"

// One key in MODE_WIDTH or MODE_OFFSET, edited on line; Enter applies the text to width or
// offset and closes the prompt. Every key adds one pending redraw. handle_key passes the
// shared entry_line.
void number_entry_key(uint8_t key, EntryLine &line, int32_t &mode, uint8_t &redraw, uint32_t &width,
                      uint32_t &offset);

// The number of a typed text, as Enter reads it: sign, base and the low 32 bits.
struct EntryNumber {
    int sign; // +1 add, -1 subtract, 0 replace
    uint32_t value;
};
EntryNumber parse_entry_text(const char *text, uint16_t length);

// Replaces, adds to (modulo 2^32) or subtracts from target; a subtraction larger than the
// target leaves it at floor.
void apply_entry_number(EntryNumber number, uint32_t &target, uint32_t floor);
