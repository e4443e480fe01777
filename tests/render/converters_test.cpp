/*
 * Checks the functions that turn file bytes into 32-bit screen pixels, mostly from tables of input
 * bytes and expected results. A converter gets a pointer to its current byte and a cursor of byte
 * and bit position, writes one pixel and moves the cursor on, so calls can be chained along a row.
 * Formats narrower than a byte move the bit position and cross into the next byte; formats of
 * whole bytes advance only the byte position. The last tests cover the doubling of a pixel and the
 * lookup of a converter by screen depth and format code.
 */
#include "render/converters.h"

#include <vector>

#include <gtest/gtest.h>

// The screen pixel of a gray level: the level in red, green and blue, top byte 0.
static uint32_t gray(uint32_t level) {
    // The product repeats the level in three bytes, with no carry as long as it is at most 255:
    // 170 gives 0x00AAAAAA.
    return level * 0x010101u;
}

// Nothing is masked, so each channel must be at most 255 or it would spill into its neighbour.
static uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

// ---- Formats narrower than a byte: value and cursor of every step --------------------------

struct NarrowStep {
    uint32_t byte_pos; // cursor before the call
    uint8_t bit_pos;
    uint32_t pixel; // what the call writes
};

// A run of calls on one cursor, starting at byte 0 and start_bit. Each step lists the cursor it
// must find, which checks the move made by the step before it.
struct NarrowWalk {
    const char *name;
    ConvertPixelFn convert;
    std::vector<uint8_t> bytes;
    uint8_t start_bit;
    std::vector<NarrowStep> steps; // the cursor after the last step is the one after it
};

// 0xB4 is 1011 0100: nibbles 11 and 4, 2-bit fields 2, 3, 1, 0.
static const NarrowWalk NARROW_WALKS[] = {
    {"1bit from 7",
     convert_1bit,
     {0xB4, 0x01},
     7,
     {{0, 7, gray(255)},
      {0, 6, gray(0)},
      {0, 5, gray(255)},
      {0, 4, gray(255)},
      {0, 3, gray(0)},
      {0, 2, gray(255)},
      {0, 1, gray(0)},
      {0, 0, gray(0)},
      {1, 7, gray(0)}}},
    {"1bit from 0 crosses to bit 7",
     convert_1bit,
     {0x01, 0x80},
     0,
     {{0, 0, gray(255)}, {1, 7, gray(255)}, {1, 6, gray(0)}}},
    {"2bit from 7",
     convert_2bit,
     {0xB4, 0x1B},
     7,
     {{0, 7, gray(170)},
      {0, 5, gray(255)},
      {0, 3, gray(85)},
      {0, 1, gray(0)},
      {1, 7, gray(0)},
      {1, 5, gray(85)}}},
    {"2bit from 6 reads the same fields",
     convert_2bit,
     {0xB4, 0x1B},
     6,
     {{0, 6, gray(170)},
      {0, 4, gray(255)},
      {0, 2, gray(85)},
      {0, 0, gray(0)},
      {1, 6, gray(0)},
      {1, 4, gray(85)}}},
    {"2bit from 1 ends at 7",
     convert_2bit,
     {0x02, 0xC0},
     1,
     {{0, 1, gray(170)}, {1, 7, gray(255)}}},
    {"4bit from 7",
     convert_4bit,
     {0xB4, 0x0F},
     7,
     {{0, 7, gray(187)}, {0, 3, gray(68)}, {1, 7, gray(0)}, {1, 3, gray(255)}}},
    {"4bit from 5 stays aligned",
     convert_4bit,
     {0xB4, 0x0F},
     5,
     {{0, 5, gray(187)}, {0, 1, gray(68)}, {1, 5, gray(0)}, {1, 1, gray(255)}}},
    {"4bit from 3 reads the low nibble",
     convert_4bit,
     {0xB4, 0x0F},
     3,
     {{0, 3, gray(68)}, {1, 7, gray(0)}}},
    {"4bit swapped from 7",
     convert_4bit_swapped,
     {0xB4, 0x0F},
     7,
     {{0, 7, gray(68)}, {0, 3, gray(187)}, {1, 7, gray(255)}, {1, 3, gray(0)}}},
    {"4bit swapped from 4",
     convert_4bit_swapped,
     {0xB4, 0x0F},
     4,
     {{0, 4, gray(68)}, {0, 0, gray(187)}, {1, 4, gray(255)}}},
};

// A start bit inside a field reads the whole field, and the offset within the field is kept: 4-bit
// reads from bit 5 go to bit 1 and then to bit 5 of the next byte. Gray is the value scaled to
// 255, so the 2-bit fields 2, 3, 1, 0 of 0xB4 give 170, 255, 85 and 0. The cursor checks are fatal
// because later steps would read the wrong place.
TEST(NarrowConverters, WalkReadsAlignedFieldsAcrossBytes) {
    for (const NarrowWalk &walk : NARROW_WALKS) {
        SCOPED_TRACE(walk.name);
        uint32_t byte_pos = 0;
        uint8_t bit_pos = walk.start_bit;
        for (size_t i = 0; i < walk.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const NarrowStep &step = walk.steps[i];
            ASSERT_EQ(byte_pos, step.byte_pos);
            ASSERT_EQ(bit_pos, step.bit_pos);
            uint32_t pixel = 0xFFFFFFFF; // the converter owns all 32 bits
            // The pointer already includes byte_pos as it stood before the call; the converter
            // takes the cursor by reference and moves it.
            walk.convert(walk.bytes.data() + byte_pos, &pixel, byte_pos, bit_pos);
            EXPECT_EQ(pixel, step.pixel);
        }
    }
}

// Every gray level of every narrow format, read from each bit of its field.
TEST(NarrowConverters, GrayLevelsSpreadFromBlackToWhite) {
    struct Family {
        ConvertPixelFn convert;
        uint8_t bits;
        // 255 divided by the largest value of the field, so that this value gives full white: 255
        // / 3 = 85 and 255 / 15 = 17.
        uint32_t step; // gray per unit of the value
    };
    const Family families[] = {
        {convert_1bit, 1, 255}, {convert_2bit, 2, 85}, {convert_4bit, 4, 17}};
    for (const Family &family : families) {
        for (uint8_t value = 0; value < (1u << family.bits); ++value) {
            for (uint8_t bit_pos = 0; bit_pos < family.bits; ++bit_pos) {
                // The value sits in the lowest bits and all others are 0, so reading a wrong field
                // would give black. convert_4bit_swapped would not suit this loop: from bits 3 to
                // 0 it reads the high nibble.
                const uint8_t byte = value; // the lowest field
                uint32_t byte_pos = 0;
                uint8_t cursor_bit = bit_pos;
                uint32_t pixel = 0;
                family.convert(&byte, &pixel, byte_pos, cursor_bit);
                EXPECT_EQ(pixel, gray(family.step * value))
                    << int(family.bits) << " bits, value " << int(value);
                // The lowest field is the last of its byte, so each call must cross over. The bit
                // moves down by the field width and up by 8: with 2 bits, bit 1 becomes 1 + 8 - 2
                // = 7.
                EXPECT_EQ(byte_pos, 1u);
                EXPECT_EQ(cursor_bit, bit_pos + 8 - family.bits);
            }
        }
    }
}

// ---- Formats of whole bytes ----------------------------------------------------------------

struct WideCase {
    const char *name;
    ConvertPixelFn convert;
    std::vector<uint8_t> bytes; // exactly the bytes the converter may read
    uint32_t pixel;
};

// 16-bit words are stored low byte first: 0x21, 0x04 is 0x0421, a 1 in each 5-bit channel, and
// each 1 widens to 8. The 24-bit format takes its first byte as red, while the 32-bit one is a
// low-byte-first word whose first byte lands in blue.
static const WideCase WIDE_CASES[] = {
    {"8bit black", convert_8bit, {0x00}, gray(0)},
    {"8bit mid", convert_8bit, {0x7F}, gray(0x7F)},
    {"8bit white", convert_8bit, {0xFF}, gray(255)},
    {"1555 white", convert_16bit_1555, {0xFF, 0x7F}, gray(255)},
    {"1555 ones", convert_16bit_1555, {0x21, 0x04}, gray(8)},
    {"1555 top bit only", convert_16bit_1555, {0x00, 0x80}, 0},
    {"1555 top bit ignored", convert_16bit_1555, {0xFF, 0xFF}, gray(255)},
    {"1555 red", convert_16bit_1555, {0x00, 0x7C}, rgb(255, 0, 0)},
    {"565 red", convert_16bit_565, {0x00, 0xF8}, rgb(255, 0, 0)},
    {"565 green", convert_16bit_565, {0xE0, 0x07}, rgb(0, 255, 0)},
    {"565 blue", convert_16bit_565, {0x1F, 0x00}, rgb(0, 0, 255)},
    {"565 green 1", convert_16bit_565, {0x20, 0x00}, rgb(0, 4, 0)},
    {"24bit", convert_24bit, {0x11, 0x22, 0x33}, rgb(0x11, 0x22, 0x33)},
    {"32bit keeps the fourth byte", convert_32bit, {0x11, 0x22, 0x33, 0x44}, 0x44332211},
};

TEST(WideConverters, KnownPixelsAndByteAdvance) {
    for (const WideCase &wide : WIDE_CASES) {
        // Whole-byte formats must give the same pixel from any start bit and leave that bit as it
        // was.
        for (uint8_t bit_pos : {7, 3, 0}) {
            SCOPED_TRACE(::testing::Message() << wide.name << ", bit_pos " << int(bit_pos));
            uint32_t byte_pos = 40; // only advanced, never used as an address
            uint8_t cursor_bit = bit_pos;
            uint32_t pixel = 0xFFFFFFFF;
            wide.convert(wide.bytes.data(), &pixel, byte_pos, cursor_bit);
            EXPECT_EQ(pixel, wide.pixel);
            // The length of the input doubles as the expected advance, so each table row must hold
            // exactly one pixel's bytes.
            EXPECT_EQ(byte_pos, 40 + wide.bytes.size());
            EXPECT_EQ(cursor_bit, bit_pos);
        }
    }
}

// A 5- or 6-bit channel value is widened to 8 bits by repeating its top bits below it.
struct WideningCase {
    ConvertPixelFn convert;
    uint32_t shift;        // of the channel in the 16-bit word
    uint32_t screen_shift; // of the channel in the screen pixel
    uint32_t value;
    uint32_t widened;
};

// Five bits widen as value * 8 plus value / 4, so 16 gives 128 + 4 = 132; six bits as value * 4
// plus value / 16, so 16 gives 64 + 1 = 65. The repeated bits are what lets the largest value
// reach 255 instead of 248 or 252.
static const WideningCase WIDENING_CASES[] = {
    // 1555: red 14-10, green 9-5, blue 4-0
    {convert_16bit_1555, 10, 16, 0, 0},
    {convert_16bit_1555, 10, 16, 1, 8},
    {convert_16bit_1555, 10, 16, 16, 132},
    {convert_16bit_1555, 10, 16, 31, 255},
    {convert_16bit_1555, 5, 8, 0, 0},
    {convert_16bit_1555, 5, 8, 1, 8},
    {convert_16bit_1555, 5, 8, 16, 132},
    {convert_16bit_1555, 5, 8, 31, 255},
    {convert_16bit_1555, 0, 0, 0, 0},
    {convert_16bit_1555, 0, 0, 1, 8},
    {convert_16bit_1555, 0, 0, 16, 132},
    {convert_16bit_1555, 0, 0, 31, 255},
    // 565: red 15-11, green 10-5 (six bits), blue 4-0
    {convert_16bit_565, 11, 16, 0, 0},
    {convert_16bit_565, 11, 16, 1, 8},
    {convert_16bit_565, 11, 16, 16, 132},
    {convert_16bit_565, 11, 16, 31, 255},
    {convert_16bit_565, 5, 8, 0, 0},
    {convert_16bit_565, 5, 8, 1, 4},
    {convert_16bit_565, 5, 8, 16, 65},
    {convert_16bit_565, 5, 8, 31, 125},
    {convert_16bit_565, 5, 8, 63, 255},
    {convert_16bit_565, 0, 0, 0, 0},
    {convert_16bit_565, 0, 0, 1, 8},
    {convert_16bit_565, 0, 0, 16, 132},
    {convert_16bit_565, 0, 0, 31, 255},
};

// Only one channel is set in each word. The whole pixel is compared, so a channel that leaks into
// another or lands in the wrong place also fails.
TEST(WideConverters, ChannelWidening) {
    for (const WideningCase &widening : WIDENING_CASES) {
        const uint32_t word = widening.value << widening.shift;
        const uint8_t bytes[2] = {uint8_t(word & 0xFF), uint8_t(word >> 8)};
        uint32_t byte_pos = 0;
        uint8_t bit_pos = 7;
        uint32_t pixel = 0;
        widening.convert(bytes, &pixel, byte_pos, bit_pos);
        EXPECT_EQ(pixel, widening.widened << widening.screen_shift)
            << "word 0x" << std::hex << word;
    }
}

// ---- Doubling and the choice of converter ----------------------------------------------------

TEST(DoublePixel, CopiesOntoTheRightNeighbourOnly) {
    // The middle pixel must take the first one's value, all four bytes included. The third is a
    // marker that shows a write one pixel too far.
    uint32_t pixels[3] = {0xA1B2C3D4, 0, 0x55555555};
    double_32bit(&pixels[0]);
    EXPECT_EQ(pixels[0], 0xA1B2C3D4u);
    EXPECT_EQ(pixels[1], 0xA1B2C3D4u);
    EXPECT_EQ(pixels[2], 0x55555555u);
}

TEST(FindConverter, OneConverterPerFormatOnThe32BitScreen) {
    // Must stand in the same order as format_codes, since both are read with one index.
    const ConvertPixelFn expected[FORMAT_COUNT] = {
        convert_1bit,       convert_2bit,      convert_4bit,  convert_4bit_swapped, convert_8bit,
        convert_16bit_1555, convert_16bit_565, convert_24bit, convert_32bit};
    for (uint16_t index = 0; index < FORMAT_COUNT; ++index) {
        EXPECT_EQ(find_convertpixel(32, format_codes[index]), expected[index]) << index;
        // The depth must match exactly: the neighbours 31 and 33 have no converter either.
        for (uint16_t depth : {0, 8, 16, 24, 31, 33}) {
            EXPECT_EQ(find_convertpixel(depth, format_codes[index]), nullptr) << depth;
        }
    }
    EXPECT_EQ(find_doublepixel(32), double_32bit);
    EXPECT_EQ(find_doublepixel(0), nullptr);
}

// For example, 0x1008 puts the nibble swap flag on the 8-bit size and 0x0104 the 565 flag on the
// 4-bit size. A lookup that masked off the flags would wrongly find a converter for both.
TEST(FindConverter, CodesOutsideTheTableHaveNone) {
    // The whole code selects: a flag on the wrong size, or a stray bit, is no format.
    for (FormatCode code :
         {0x0000, 0x0003, 0x0040, 0x1008, 0x0104, 0x1010, 0x1110, 0x0120, 0x2004, 0x0101, 0xFFFF}) {
        EXPECT_EQ(find_convertpixel(32, code), nullptr) << std::hex << code;
    }
}
