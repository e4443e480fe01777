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

// The whole pixels of bits_per_pixel bits readable from bit `bit` (7 to 0) of the first of
// `length` bytes. Formats narrower than a byte leave out the fields of the first byte above the
// one that holds `bit`, so that no pixel reaches past the last byte.
inline uint64_t pixels_in_bytes(uint64_t length, uint8_t bit, uint32_t bits_per_pixel) {
    const uint64_t whole = length * 8 / bits_per_pixel;
    const uint64_t skipped = (7U - bit) / bits_per_pixel;
    return whole > skipped ? whole - skipped : 0;
}
