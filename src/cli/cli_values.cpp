/*
 * Parses numbers and pixel formats, accepting a text only as a whole. find_digits picks the base,
 * parse_number adds up the digits, and parse_format tries a number first and compares names only
 * when that fails.
 */
#include "cli/cli_values.h"

#include <strings.h>

// The order must match format_names, since parse_format looks up both tables with one row and
// returns that row as the format.
const char *const format_short_names[FORMAT_COUNT] = {
    "gray1", "gray2", "gray4", "gray4r", "gray8", "xrgb1555", "rgb565", "rgb24", "xrgb8888",
};

namespace {

// The value of c as a digit of base 10 or 16, or -1.
int digit_value(char c, uint32_t base) {
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    // Letters are refused here in base 10: 'a' gives 10, which is not below the base.
    return digit < static_cast<int>(base) ? digit : -1;
}

bool is_hex_mark(char c) {
    return c == 'x' || c == 'X';
}

// Where the digits begin, and their base.
const char *find_digits(const char *text, uint32_t &base) {
    base = 16;
    if (is_hex_mark(text[0]))
        return text + 1;
    if (text[0] == '0' && is_hex_mark(text[1]))
        return text + 2;
    base = 10;
    return text;
}

} // namespace

bool parse_number(const char *text, uint32_t &value) {
    uint32_t base = 10;
    const char *digits = find_digits(text, base);
    // Catches an empty text as well as a bare prefix such as "x" or "0x".
    if (*digits == '\0')
        return false;
    uint64_t total = 0;
    for (const char *c = digits; *c != '\0'; ++c) {
        const int digit = digit_value(*c, base);
        if (digit < 0)
            return false;
        total = total * base + static_cast<uint64_t>(digit);
        // Checked after each digit, so total is at most UINT32_MAX before the next step and the
        // 64-bit sum cannot wrap: 4294967295 passes, 4294967296 is refused at its last digit.
        if (total > UINT32_MAX)
            return false;
    }
    value = static_cast<uint32_t>(total);
    return true;
}

bool parse_format(const char *text, uint16_t &format) {
    uint32_t index = 0;
    if (parse_number(text, index)) {
        // A number out of range, such as "9", fails at once and is not compared with the names.
        if (index >= FORMAT_COUNT)
            return false;
        format = static_cast<uint16_t>(index);
        return true;
    }
    for (uint16_t row = 0; row < FORMAT_COUNT; ++row) {
        if (strcasecmp(text, format_names[row]) == 0 ||
            strcasecmp(text, format_short_names[row]) == 0) {
            format = row;
            return true;
        }
    }
    return false;
}
