// Reading the values of the companion commands' options: pixel formats and numbers.
#pragma once

#include <cstdint>

#include "render/pixel_formats.h"

// One short name per row of the format table, for the command line.
extern const char *const format_short_names[FORMAT_COUNT];

// A format given as its index ("0" to "8"), its display name or its short name (case does
// not matter for either name). False, with format untouched, for anything else.
bool parse_format(const char *text, uint16_t &format);

// A number as the width and offset prompts read it: decimal, or "x", "X", "0x" or "0X"
// before hexadecimal digits. Stricter than the prompt: the whole text must be the number,
// with no sign, and it must fit in 32 bits. False, with value untouched, otherwise.
bool parse_number(const char *text, uint32_t &value);

// How many presses of "p" take the viewer from its start-up format to this one (after the
// last format comes the first).
inline unsigned presses_from_start(uint16_t format) {
    return (format + FORMAT_COUNT - DEFAULT_FORMAT) % FORMAT_COUNT;
}
