// The bodies of the convertpixel functions. They are inline so that the renderer's row loops
// compile the converter of their format into their own body, with the cursor in registers;
// the same functions are what the converter table hands out. Included by converters.h only.
#pragma once

#include <cstdint>

// ---- Screen pixels -------------------------------------------------------------------------

inline uint32_t rgb_pixel(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

inline uint32_t gray_pixel(uint32_t level) {
    return rgb_pixel(level, level, level);
}

// Widening repeats the value's top bits below it, so that 0 stays 0 and the maximum becomes 255.
inline uint32_t widen_5bit(uint32_t value) {
    return value << 3 | value >> 2;
}

inline uint32_t widen_6bit(uint32_t value) {
    return value << 2 | value >> 4;
}

// ---- Formats narrower than a byte ----------------------------------------------------------

// The field of `bits` bits that holds bit_pos. Fields are aligned within the byte, so a
// bit_pos in the middle of a field reads the whole field.
inline uint32_t read_field(uint8_t byte, uint8_t bit_pos, uint8_t bits) {
    const uint8_t shift = bit_pos & static_cast<uint8_t>(~(bits - 1));
    return (byte >> shift) & ((1u << bits) - 1);
}

// Moves the cursor one field down, to the next byte after the lowest field. The offset of
// bit_pos inside its field is kept, which keeps every later read aligned too.
inline void advance_field(uint32_t &byte_pos, uint8_t &bit_pos, uint8_t bits) {
    if (bit_pos >= bits) {
        bit_pos -= bits;
    } else {
        byte_pos += 1;
        bit_pos += 8 - bits;
    }
}

inline void convert_1bit(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                         uint8_t &bit_pos) {
    *destination = gray_pixel(255 * read_field(*source, bit_pos, 1));
    advance_field(byte_pos, bit_pos, 1);
}

inline void convert_2bit(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                         uint8_t &bit_pos) {
    *destination = gray_pixel(85 * read_field(*source, bit_pos, 2));
    advance_field(byte_pos, bit_pos, 2);
}

inline void convert_4bit(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                         uint8_t &bit_pos) {
    *destination = gray_pixel(17 * read_field(*source, bit_pos, 4));
    advance_field(byte_pos, bit_pos, 4);
}

// The low nibble is the first pixel of the byte: read the byte with its nibbles exchanged.
inline void convert_4bit_swapped(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                                 uint8_t &bit_pos) {
    const uint8_t swapped = static_cast<uint8_t>(*source << 4 | *source >> 4);
    *destination = gray_pixel(17 * read_field(swapped, bit_pos, 4));
    advance_field(byte_pos, bit_pos, 4);
}

// ---- Whole-byte formats: bit_pos is neither read nor changed ---------------------------------

inline void convert_8bit(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                         uint8_t &) {
    *destination = gray_pixel(source[0]);
    byte_pos += 1;
}

inline void convert_16bit_1555(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                               uint8_t &) {
    const uint32_t word = source[0] | uint32_t{source[1]} << 8;
    *destination = rgb_pixel(widen_5bit(word >> 10 & 0x1F), widen_5bit(word >> 5 & 0x1F),
                             widen_5bit(word & 0x1F));
    byte_pos += 2;
}

inline void convert_16bit_565(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                              uint8_t &) {
    const uint32_t word = source[0] | uint32_t{source[1]} << 8;
    *destination = rgb_pixel(widen_5bit(word >> 11 & 0x1F), widen_6bit(word >> 5 & 0x3F),
                             widen_5bit(word & 0x1F));
    byte_pos += 2;
}

inline void convert_24bit(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                          uint8_t &) {
    *destination = rgb_pixel(source[0], source[1], source[2]);
    byte_pos += 3;
}

// The fourth byte is carried to the top byte unchanged.
inline void convert_32bit(const uint8_t *source, uint32_t *destination, uint32_t &byte_pos,
                          uint8_t &) {
    *destination = source[0] | uint32_t{source[1]} << 8 | uint32_t{source[2]} << 16 |
                   uint32_t{source[3]} << 24;
    byte_pos += 4;
}

inline void double_32bit(uint32_t *pixel) {
    pixel[1] = pixel[0];
}
