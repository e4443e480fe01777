/*
 * Pins down the format tables and the arithmetic built on them. Names, codes and bit sizes are
 * parallel lists read with one index, so the tests compare them row by row and then check how
 * codes of equal size differ. The last test counts the whole pixels that remain from a given start
 * bit.
 */
#include "render/pixel_formats.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

struct FormatRow {
    const char *name;
    // The low byte equals the size in bits, and higher bits are flags: 0x0110 is 0x10, or 16 bits,
    // plus the 565 flag.
    FormatCode code;
    uint8_t bits;
};

// Index order is the order the format keys step through.
static const FormatRow EXPECTED_FORMATS[FORMAT_COUNT] = {
    {"1 Bit (B/W)", 0x0001, 1},         {"2 Bit (Grayscale)", 0x0002, 2},
    {"4 Bit (Grayscale)", 0x0004, 4},   {"4 Bit (Grayscale) (Reversed Nibbles)", 0x1004, 4},
    {"8 Bit (Grayscale)", 0x0008, 8},   {"16 Bit (XRGB 1555)", 0x0010, 16},
    {"16 Bit (RGB 565)", 0x0110, 16},   {"24 Bit (RGB 555)", 0x0018, 24},
    {"32 Bit (XRGB 8888)", 0x0020, 32},
};

TEST(PixelFormats, TableHoldsTheNineFormatsInKeyOrder) {
    ASSERT_EQ(FORMAT_COUNT, 9);
    for (uint16_t index = 0; index < FORMAT_COUNT; ++index) {
        SCOPED_TRACE(index);
        EXPECT_STREQ(format_names[index], EXPECTED_FORMATS[index].name);
        EXPECT_EQ(format_codes[index], EXPECTED_FORMATS[index].code);
        EXPECT_EQ(format_bits(index), EXPECTED_FORMATS[index].bits);
    }
}

// The flag is the only difference within each pair, so the size alone cannot identify a format.
TEST(PixelFormats, FlagsTellApartFormatsOfOneSize) {
    EXPECT_EQ(FMT_NIBBLE_SWAP, 0x1000);
    EXPECT_EQ(FMT_RGB565, 0x0100);
    EXPECT_EQ(format_codes[3], format_codes[2] | FMT_NIBBLE_SWAP);
    EXPECT_EQ(format_codes[6], format_codes[5] | FMT_RGB565);
    EXPECT_EQ(format_bits(2), format_bits(3));
    EXPECT_EQ(format_bits(5), format_bits(6));
}

TEST(PixelFormats, StartFormatAndLongestName) {
    EXPECT_STREQ(format_names[DEFAULT_FORMAT], "16 Bit (XRGB 1555)");
    size_t longest = 0;
    for (const char *name : format_names) {
        longest = std::max(longest, std::strlen(name));
    }
    EXPECT_EQ(longest, 36u); // the overlay's info block is sized for it
}

// Whole pixels from a start bit: narrow formats lose the fields above the start's field, and
// the 4 GiB boundary of a 32-bit count does not wrap.
TEST(PixelFormats, PixelsInBytesFromAStartBit) {
    struct Case {
        uint64_t length;
        uint8_t bit;
        uint32_t bits;
        uint64_t pixels;
    };
    // One byte from bit 3 at 4 bits holds just the low nibble, so 1 pixel. Five bytes at 24 bits
    // hold 1, the two left over being dropped. An empty range gives 0 even from bit 0, where
    // subtracting the skipped fields would go below zero.
    const Case cases[] = {
        {1, 3, 1, 4},  {1, 3, 4, 1},     {1, 7, 2, 4},     {1, 6, 2, 4},
        {1, 5, 2, 3},  {100, 7, 16, 50}, {100, 0, 16, 50}, {5, 7, 24, 1},
        {2, 7, 24, 0}, {0, 7, 8, 0},     {0, 0, 1, 0},     {1u << 29, 7, 1, uint64_t{1} << 32},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pixels_in_bytes(c.length, c.bit, c.bits), c.pixels)
            << c.length << " bytes from bit " << int(c.bit) << " at " << c.bits << " bits";
    }
}
