// Reading the companion commands' option values, each failure reported with the bad value.
#pragma once

#include <cstdint>

// The formats as the usage texts list them, index, short name and display name.
#define CLI_USAGE_FORMATS                                                                          \
    "                        0 gray1     1 Bit (B/W)\n"                                            \
    "                        1 gray2     2 Bit (Grayscale)\n"                                      \
    "                        2 gray4     4 Bit (Grayscale)\n"                                      \
    "                        3 gray4r    4 Bit (Grayscale) (Reversed Nibbles)\n"                   \
    "                        4 gray8     8 Bit (Grayscale)\n"                                      \
    "                        5 xrgb1555  16 Bit (XRGB 1555)\n"                                     \
    "                        6 rgb565    16 Bit (RGB 565)\n"                                       \
    "                        7 rgb24     24 Bit (RGB 555)\n"                                       \
    "                        8 xrgb8888  32 Bit (XRGB 8888)\n"

// Each returns false after printing "<program>: <what> must ...: '<text>'" on standard error,
// with the value left untouched.

// A number by the prompts' rules, at least `least`.
bool cli_read_number(const char *program, const char *what, const char *text, uint32_t least,
                     uint32_t &value);

// A bit position, 7 to 0.
bool cli_read_bit(const char *program, const char *text, uint8_t &bit);

// One format: its index, its display name or its short name.
bool cli_read_format(const char *program, const char *text, uint16_t &format);

// One format as above, or "all": bit i of mask set for each format index i taken.
bool cli_read_format_mask(const char *program, const char *text, uint16_t &mask);

// What getopt_long (with opterr 0 and a leading ':' in its short options) refused, after it
// returned code '?' or ':'.
void cli_report_bad_option(const char *program, int code, char **argv);
