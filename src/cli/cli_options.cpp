/*
 * Turns option text into checked values: the parsing is left to parse_number and parse_format,
 * while the functions here add the range limits and report a refusal. Results are stored only
 * after the checks pass, so a caller's default survives a bad value.
 */
#include "cli/cli_options.h"

#include <cstring>
#include <getopt.h>

#include "cli/cli_report.h"
#include "cli/cli_values.h"
#include "render/pixel_formats.h"

bool cli_read_number(const char *program, const char *what, const char *text, uint32_t least,
                     uint32_t &value) {
    uint32_t number = 0;
    if (!parse_number(text, number)) {
        cli_error(program, "%s must be a number: '%s'", what, text);
        return false;
    }
    if (number < least) {
        cli_error(program, "%s must be at least %u: '%s'", what, least, text);
        return false;
    }
    value = number;
    return true;
}

bool cli_read_bit(const char *program, const char *text, uint8_t &bit) {
    uint32_t number = 0;
    // The range is checked on the 32-bit number, before narrowing: 256 cast to uint8_t would be 0
    // and pass as a valid bit.
    if (!parse_number(text, number) || number > 7) {
        cli_error(program, "bit must be 7 to 0: '%s'", text);
        return false;
    }
    bit = static_cast<uint8_t>(number);
    return true;
}

bool cli_read_format(const char *program, const char *text, uint16_t &format) {
    if (parse_format(text, format))
        return true;
    cli_error(program, "format must be 0 to 8, a format's name or its short name: '%s'", text);
    return false;
}

bool cli_read_format_mask(const char *program, const char *text, uint16_t &mask) {
    if (std::strcmp(text, "all") == 0) {
        // One bit for each format: with indexes 0 to 8 this is (1 << 9) - 1, or 0x1FF.
        mask = (1U << FORMAT_COUNT) - 1;
        return true;
    }
    uint16_t format = 0;
    if (parse_format(text, format)) {
        mask = static_cast<uint16_t>(1U << format);
        return true;
    }
    cli_error(program, "format must be 0 to 8, a format's name, its short name or all: '%s'", text);
    return false;
}

void cli_report_bad_option(const char *program, int code, char **argv) {
    // After a missing value or an unknown long option, getopt_long has already stepped past the
    // argument, so it sits one before optind.
    const char *text = argv[optind - 1];
    // For an unknown short option optopt holds its character, which is named alone because it may
    // stand in a cluster such as -abz; for an unknown long option optopt is 0 and the whole
    // argument is shown.
    if (code == ':')
        cli_error(program, "option needs a value: '%s'", text);
    else if (optopt != 0)
        cli_error(program, "unknown option: '-%c'", optopt);
    else
        cli_error(program, "unknown option: '%s'", text);
}
