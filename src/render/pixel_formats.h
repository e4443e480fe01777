// The nine pixel encodings the file can be read in.
#pragma once

#include <cstdint>

// Low byte: bits per pixel. The flags tell apart two formats of the same size.
using FormatCode = uint16_t;

constexpr FormatCode FMT_RGB565 = 0x0100;
constexpr FormatCode FMT_NIBBLE_SWAP = 0x1000;

constexpr uint16_t FORMAT_COUNT = 9;
constexpr uint16_t DEFAULT_FORMAT = 5;

extern const FormatCode format_codes[FORMAT_COUNT];
extern const char *const format_names[FORMAT_COUNT];

// Bits per pixel of the format at a valid index.
inline uint8_t format_bits(uint16_t format) {
    return format_codes[format] & 0xFF;
}
