/*
 * Turns the command line of pixgrub-export into the request that plan_export takes.
 * parse_export_options starts from the viewer's initial view and passes each option code to one of
 * two readers, which write straight into the request and note in a Given what was asked for
 * besides the view. Combinations are checked after the loop, so --screen and --sheet clash in
 * either order, and the operands come last. The first failure ends the parse and can leave the
 * options half filled.
 */
#include <cstdio>
#include <cstring>
#include <getopt.h>

#include "app/version.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/cli_values.h"
#include "export/export_request.h"

const char EXPORT_PROGRAM[] = "pixgrub-export";

// clang-format off
const char EXPORT_USAGE[] =
    "Usage: pixgrub-export [OPTIONS] FILE OUT.png\n"
    "Writes a view of FILE as an RGB PNG image, with the pixels pixgrub shows for it.\n"
    "OUT.png \"-\" is standard output.\n"
    "\n"
    "The view (the defaults are the view pixgrub starts with):\n"
    "  -f, --format F      pixel format: its index, its name or its short name (5)\n"
    CLI_USAGE_FORMATS
    "  -w, --width N       pixels per row (256)\n"
    "  -o, --offset N      byte of the first pixel (0)\n"
    "  -b, --bit N         bit 7 to 0 of that byte where the first pixel begins (7)\n"
    "  -z, --zoom N        each pixel as N x N pixels of the image (1)\n"
    "  -n, --rows N        rows to draw (every row to the end of the file, the last\n"
    "                      one even if it is partial)\n"
    "Numbers are decimal, or hexadecimal after x, X, 0x or 0X, as at pixgrub's prompts.\n"
    "\n"
    "Instead of the picture alone:\n"
    "      --screen WxH    the frame pixgrub shows for the view on a screen of W x H\n"
    "                      pixels, info block included; with it:\n"
    "      --hex           numbers in hexadecimal, as after the key x\n"
    "      --no-info       no info block, as after the key v\n"
    "      --help-screen   the help screen, as after the key ?\n"
    "      --sheet         the nine formats side by side, each under its name\n"
    "\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the image was written\n"
    "  1  a bad option or value, or a missing argument\n"
    "  2  FILE cannot be opened or read, or is too large\n"
    "  3  OUT.png cannot be written\n"
    "  4  the view has nothing to draw\n"
    "  5  memory could not be allocated\n";
// clang-format on

namespace {

// Long options without a short one, above every character so that the codes split in two.
constexpr int OPTION_SCREEN = 256;
constexpr int OPTION_HEX = 257;
constexpr int OPTION_NO_INFO = 258;
constexpr int OPTION_HELP_SCREEN = 259;
constexpr int OPTION_SHEET = 260;
constexpr int OPTION_VERSION = 261;

// With a null third field getopt_long returns the fourth, so --width and -w both arrive as 'w' and
// share one case. It also takes unambiguous beginnings of names, and an exact name wins: --help is
// not confused with --help-screen. The zero entry ends the table.
const option long_options[] = {
    {"format", required_argument, nullptr, 'f'},
    {"width", required_argument, nullptr, 'w'},
    {"offset", required_argument, nullptr, 'o'},
    {"bit", required_argument, nullptr, 'b'},
    {"zoom", required_argument, nullptr, 'z'},
    {"rows", required_argument, nullptr, 'n'},
    {"screen", required_argument, nullptr, OPTION_SCREEN},
    {"hex", no_argument, nullptr, OPTION_HEX},
    {"no-info", no_argument, nullptr, OPTION_NO_INFO},
    {"help-screen", no_argument, nullptr, OPTION_HELP_SCREEN},
    {"sheet", no_argument, nullptr, OPTION_SHEET},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing value apart and print nothing itself.
constexpr char SHORT_OPTIONS[] = ":f:w:o:b:z:n:h";

// "WxH": the first split at an "x" or "X" whose two sides are both numbers, so that
// hexadecimal sides ("0x280x0x1E0") work too.
bool split_screen(const char *text, uint32_t &xres, uint32_t &yres) {
    const size_t length = std::strlen(text);
    char left[64];
    // Starting at 1 and stopping before the last character leaves neither side empty; the bound on
    // left keeps one byte for its terminator, so the left side has at most 63 characters.
    for (size_t at = 1; at + 1 < length && at < sizeof left; ++at) {
        if (text[at] != 'x' && text[at] != 'X')
            continue;
        std::memcpy(left, text, at);
        left[at] = '\0';
        // In "0x280x0x1E0" the x at 1 would leave "280x0x1E0", which is no number, so the search
        // goes on to the x at 5: 0x280 and 0x1E0, 640 by 480. The outputs count only when this
        // returns true, since a rejected split may already have set xres.
        if (parse_number(left, xres) && parse_number(text + at + 1, yres))
            return true;
    }
    return false;
}

bool read_screen(const char *text, ExportRequest &request) {
    uint32_t xres = 0;
    uint32_t yres = 0;
    // "0x480" splits at its x into 0 and 480, and the zero test refuses it. The request is
    // untouched until both sides have passed.
    if (!split_screen(text, xres, yres) || xres == 0 || yres == 0) {
        cli_error(EXPORT_PROGRAM, "screen must be WIDTHxHEIGHT, both at least 1: '%s'", text);
        return false;
    }
    request.screen_xres = xres;
    request.screen_yres = yres;
    return true;
}

// What was given besides the view, to check the combinations once all are read.
struct Given {
    bool screen;
    bool sheet;
    bool rows;
    const char *overlay_option; // the last of --hex, --no-info, --help-screen
};

bool read_view_option(int code, const char *value, ExportRequest &request, Given &given) {
    ViewState &view = request.view;
    switch (code) {
    case 'f':
        return cli_read_format(EXPORT_PROGRAM, value, view.format);
    case 'w':
        // At least 1, because the plan divides by the width to count rows; the zoom is a divisor
        // there too.
        return cli_read_number(EXPORT_PROGRAM, "width", value, 1, view.width);
    case 'o':
        // An offset past the end passes here, as the file's size is not known yet; plan_export
        // refuses it.
        return cli_read_number(EXPORT_PROGRAM, "offset", value, 0, view.offset);
    case 'b':
        return cli_read_bit(EXPORT_PROGRAM, value, view.bit);
    case 'z':
        return cli_read_number(EXPORT_PROGRAM, "zoom", value, 1, view.zoom);
    case 'n':
        given.rows = true;
        // The least value is 1 because 0 rows in the request means every row to the end of the
        // file.
        return cli_read_number(EXPORT_PROGRAM, "rows", value, 1, request.rows);
    default:
        return false;
    }
}

bool read_mode_option(int code, const char *value, ExportRequest &request, Given &given) {
    switch (code) {
    case OPTION_SCREEN:
        given.screen = true;
        return read_screen(value, request);
    case OPTION_SHEET:
        given.sheet = true;
        return true;
    case OPTION_HEX:
        // The view keeps the effect of each overlay option, but this name is overwritten: after
        // --hex --no-info, a missing --screen is reported for --no-info.
        given.overlay_option = "--hex";
        request.view.hex_display = 1;
        return true;
    case OPTION_NO_INFO:
        given.overlay_option = "--no-info";
        request.view.info_hidden = 1;
        return true;
    case OPTION_HELP_SCREEN:
        given.overlay_option = "--help-screen";
        request.view.mode = MODE_HELP;
        return true;
    default:
        return false;
    }
}
bool check_combination(const Given &given, ExportRequest &request) {
    if (given.screen && given.sheet) {
        cli_error(EXPORT_PROGRAM, "--screen and --sheet cannot go together");
        return false;
    }
    if (given.screen && given.rows) {
        cli_error(EXPORT_PROGRAM, "--rows does not go with --screen: the screen sets the rows");
        return false;
    }
    // The view and the sheet are drawn without the overlay, so these options would change nothing
    // in them.
    if (!given.screen && given.overlay_option != nullptr) {
        cli_error(EXPORT_PROGRAM, "%s needs --screen", given.overlay_option);
        return false;
    }
    request.kind = given.screen ? EXPORT_SCREEN : given.sheet ? EXPORT_SHEET : EXPORT_VIEW;
    return true;
}

bool read_operands(int argc, char **argv, ExportOptions &options) {
    // getopt_long has moved the operands behind the options, so they start at optind, even for
    // "FILE -w 64 OUT.png". A lone "-" counts as an operand.
    const int count = argc - optind;
    if (count < 2) {
        cli_error(EXPORT_PROGRAM, count == 0 ? "missing FILE and OUT.png" : "missing OUT.png");
        return false;
    }
    if (count > 2) {
        cli_error(EXPORT_PROGRAM, "one FILE and one OUT.png only: '%s'", argv[optind + 2]);
        return false;
    }
    options.input = argv[optind];
    options.output = argv[optind + 1];
    return true;
}

} // namespace

int32_t parse_export_options(int argc, char **argv, ExportOptions &options) {
    options = ExportOptions{{EXPORT_VIEW, initial_view_state(), 0, 0, 0}, nullptr, nullptr};
    Given given{false, false, false, nullptr};
    opterr = 0;
    optind = 0; // from the start, also when called again in one process
    int code = 0;
    while ((code = getopt_long(argc, argv, SHORT_OPTIONS, long_options, nullptr)) != -1) {
        // Help and version end the parse at once, before the combinations and operands are
        // checked, so neither needs a FILE. A bad option standing earlier still fails first.
        if (code == 'h') {
            (void)std::fputs(EXPORT_USAGE, stdout);
            return PARSE_DONE;
        }
        if (code == OPTION_VERSION) {
            (void)std::printf("pixgrub-export (pixgrub) %s\n", PIXGRUB_VERSION);
            return PARSE_DONE;
        }
        // '?' is an unknown or ambiguous option, or a value given to one that takes none; ':' is a
        // missing value.
        if (code == '?' || code == ':') {
            cli_report_bad_option(EXPORT_PROGRAM, code, argv);
            return PARSE_FAILED;
        }
        // Short codes are characters, such as 'w' = 119, and lie below 256; the long-only codes
        // start there. A new option needs a case in the reader its code leads to, or the default
        // there fails the parse.
        const bool read = code < OPTION_SCREEN
                              ? read_view_option(code, optarg, options.request, given)
                              : read_mode_option(code, optarg, options.request, given);
        if (!read)
            return PARSE_FAILED;
    }
    if (!check_combination(given, options.request) || !read_operands(argc, argv, options))
        return PARSE_FAILED;
    return PARSE_RUN;
}
