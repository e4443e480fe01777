#include "render/pixel_formats.h"

// The order of the rows is the order in which "p" and "P" step through the formats.
const FormatCode format_codes[FORMAT_COUNT] = {
    0x0001,                   // 1 bit
    0x0002,                   // 2 bit
    0x0004,                   // 4 bit
    0x0004 | FMT_NIBBLE_SWAP, // 4 bit, low nibble first
    0x0008,                   // 8 bit
    0x0010,                   // 16 bit XRGB 1555
    0x0010 | FMT_RGB565,      // 16 bit RGB 565
    0x0018,                   // 24 bit
    0x0020,                   // 32 bit
};

const char *const format_names[FORMAT_COUNT] = {
    "1 Bit (B/W)",        "2 Bit (Grayscale)",
    "4 Bit (Grayscale)",  "4 Bit (Grayscale) (Reversed Nibbles)",
    "8 Bit (Grayscale)",  "16 Bit (XRGB 1555)",
    "16 Bit (RGB 565)",
    "24 Bit (RGB 555)", // the name as users know it, though its channels have 8 bits
    "32 Bit (XRGB 8888)",
};
