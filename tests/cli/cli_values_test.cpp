// Option values: numbers by the prompt's rules but whole and unsigned, formats by index,
// display name or short name.
#include <cstring>
#include <gtest/gtest.h>

#include "cli/cli_values.h"
#include "input/number_entry.h"

namespace {

struct NumberCase {
    const char *text;
    uint32_t value;
};

// Both parsers run over this table, so a row must also be valid at the prompt. Leading zeros do
// not count against the range: 0x00000000FF has ten digits and is still 255.
const NumberCase valid_numbers[] = {
    {"0", 0},
    {"7", 7},
    {"256", 256},
    {"007", 7},
    {"4294967295", UINT32_MAX},
    {"x1F", 31},
    {"X1f", 31},
    {"0x1F", 31},
    {"0XfF", 255},
    {"x0", 0},
    {"xFFFFFFFF", UINT32_MAX},
    {"0x00000000FF", 255},
};

// Each is refused whole: the prompt would read a number from most of them.
const char *const invalid_numbers[] = {
    "",
    "x",
    "0x",
    "X",
    "+5",
    "-5",
    " 5",
    "5 ",
    "12a",
    "FF",
    "00x1F",
    "5x10",
    "x0x1F",
    "4294967296",
    "1-2",
    "x100000000",
    "0x-1",
    "1e3",
    "99999999999999999999",
    "0b101",
};

TEST(CliNumber, ReadsDecimalAndHexadecimal) {
    for (const NumberCase &c : valid_numbers) {
        // No row expects 12345, so a parser that returns true without storing a value is caught.
        uint32_t value = 12345;
        EXPECT_TRUE(parse_number(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(CliNumber, AgreesWithThePromptOnEveryValidText) {
    for (const NumberCase &c : valid_numbers) {
        const EntryNumber typed =
            parse_entry_text(c.text, static_cast<uint16_t>(std::strlen(c.text)));
        EXPECT_EQ(typed.sign, 0) << c.text;
        EXPECT_EQ(typed.value, c.value) << c.text;
    }
}

TEST(CliNumber, RefusesAnythingButAWholeNumber) {
    for (const char *text : invalid_numbers) {
        uint32_t value = 12345;
        EXPECT_FALSE(parse_number(text, value)) << "'" << text << "'";
        // A refusal must leave the caller's value alone: "12a" may not leave 12 behind.
        EXPECT_EQ(value, 12345u) << "'" << text << "'";
    }
}

struct FormatCase {
    const char *text;
    uint16_t format;
};

// An index follows the number syntax, so "x5" is row 5, and names match in either case, as
// "RGB565" and "16 bit (xrgb 1555)" show.
const FormatCase valid_formats[] = {
    {"0", 0},
    {"8", 8},
    {"x5", 5},
    {"1 Bit (B/W)", 0},
    {"4 Bit (Grayscale) (Reversed Nibbles)", 3},
    {"24 Bit (RGB 555)", 7},
    {"16 bit (xrgb 1555)", 5},
    {"gray1", 0},
    {"gray2", 1},
    {"gray4", 2},
    {"gray4r", 3},
    {"gray8", 4},
    {"xrgb1555", 5},
    {"RGB565", 6},
    {"rgb24", 7},
    {"xrgb8888", 8},
};

// Indexes end at 8, so "9" is the first one out of range. Names must match whole: "gray" is only a
// prefix, and the blank in "gray4 " is not trimmed.
const char *const invalid_formats[] = {"9", "-1", "", "gray", "rgb", "16 Bit", "gray4 ", "x"};

TEST(CliFormat, ByIndexDisplayNameOrShortName) {
    for (const FormatCase &c : valid_formats) {
        uint16_t format = 99;
        EXPECT_TRUE(parse_format(c.text, format)) << c.text;
        EXPECT_EQ(format, c.format) << c.text;
    }
}

TEST(CliFormat, EveryRowHasADistinctShortName) {
    for (uint16_t row = 0; row < FORMAT_COUNT; ++row) {
        uint16_t format = 99;
        // If two rows shared a name, the lookup would give the same row for both and one of them
        // would fail the comparison.
        ASSERT_TRUE(parse_format(format_short_names[row], format));
        EXPECT_EQ(format, row);
        ASSERT_TRUE(parse_format(format_names[row], format));
        EXPECT_EQ(format, row);
    }
}

TEST(CliFormat, RefusesOthers) {
    for (const char *text : invalid_formats) {
        uint16_t format = 99;
        EXPECT_FALSE(parse_format(text, format)) << "'" << text << "'";
        EXPECT_EQ(format, 99) << "'" << text << "'";
    }
}

} // namespace
