/*
 * Turns argv into a ScanCommand. getopt_long walks the arguments by the two option tables,
 * read_option stores each value as it is met, and the checks that need more than one argument wait
 * until the walk is over. A new option needs a table row, a case in read_option and a line in the
 * usage text. getopt_long keeps its place in global variables, so two parses must not run at once.
 */
#include "scan/scan_options.h"

#include <getopt.h>

#include "cli/cli_options.h"
#include "cli/cli_report.h"

const char SCAN_PROGRAM[] = "pixgrub-scan";

// clang-format off
const char SCAN_USAGE[] =
    "Usage: pixgrub-scan [OPTIONS] FILE\n"
    "Lists the regions of FILE that hold raw pictures: where each begins, its length, its\n"
    "pixel format and width, its rows and a score from 0 to 1, best first, with the keys\n"
    "that show it in pixgrub.\n"
    "\n"
    "  -f, --format F      look for this pixel format only: its index, its name or its\n"
    "                      short name, or all (all)\n"
    CLI_USAGE_FORMATS
    "      --min-rows N    report pictures of at least N rows (16)\n"
    "      --min-width N   narrowest width looked for, in pixels (8)\n"
    "      --max-width N   widest width looked for, in pixels (4096)\n"
    "  -o, --offset N      scan from byte N (0)\n"
    "  -l, --length N      scan N bytes (to the end of the file)\n"
    "      --tsv           print only offset, length, format index, width and score,\n"
    "                      separated by tabs, one region a line, in file order\n"
    "      --export DIR    write each region as a PNG image into DIR, named by its\n"
    "                      offset, format and width\n"
    "Numbers are decimal, or hexadecimal after x, X, 0x or 0X, as at pixgrub's prompts.\n"
    "\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the scan ran (whether or not it found pictures)\n"
    "  1  a bad option or value, or a missing argument\n"
    "  2  FILE cannot be opened or read\n"
    "  3  an image cannot be written into DIR\n"
    "  4  the part of FILE to scan is empty\n"
    "  5  memory could not be allocated\n";
// clang-format on

namespace {

// Codes for options without a short letter start at 256, above every character value, so they
// cannot clash with 'f', '?' or ':'.
constexpr int OPTION_MIN_ROWS = 256;
constexpr int OPTION_MIN_WIDTH = 257;
constexpr int OPTION_MAX_WIDTH = 258;
constexpr int OPTION_TSV = 259;
constexpr int OPTION_EXPORT = 260;
constexpr int OPTION_VERSION = 261;

// The null third field makes getopt_long return the fourth, so a long option and its short letter
// reach the same case. The row of zeros ends the table and must stay last.
const option long_options[] = {
    {"format", required_argument, nullptr, 'f'},
    {"min-rows", required_argument, nullptr, OPTION_MIN_ROWS},
    {"min-width", required_argument, nullptr, OPTION_MIN_WIDTH},
    {"max-width", required_argument, nullptr, OPTION_MAX_WIDTH},
    {"offset", required_argument, nullptr, 'o'},
    {"length", required_argument, nullptr, 'l'},
    {"tsv", no_argument, nullptr, OPTION_TSV},
    {"export", required_argument, nullptr, OPTION_EXPORT},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing value apart and print nothing itself.
constexpr char SHORT_OPTIONS[] = ":f:o:l:h";

// False makes parse_scan_command return EXIT_CLI_USAGE without a message of its own, so the value
// readers are relied on to say what is wrong. A table row without a case here would end in the
// silent default.
bool read_option(int code, const char *value, ScanCommand &command) {
    ScanOptions &scan = command.scan;
    switch (code) {
    case 'f':
        return cli_read_format_mask(SCAN_PROGRAM, value, scan.format_mask);
    case OPTION_MIN_ROWS:
        return cli_read_number(SCAN_PROGRAM, "minimum rows", value, 2, scan.min_rows);
    case OPTION_MIN_WIDTH:
        return cli_read_number(SCAN_PROGRAM, "minimum width", value, 2, scan.min_width);
    case OPTION_MAX_WIDTH:
        return cli_read_number(SCAN_PROGRAM, "maximum width", value, 2, scan.max_width);
    case 'o':
        return cli_read_number(SCAN_PROGRAM, "offset", value, 0, command.offset);
    case 'l':
        return cli_read_number(SCAN_PROGRAM, "length", value, 1, command.length);
    case OPTION_TSV:
        command.tsv = true;
        return true;
    case OPTION_EXPORT:
        // Points into argv, as path does later, so argv must outlive the command.
        command.export_dir = value;
        return true;
    case 'h':
        command.help = true;
        return true;
    case OPTION_VERSION:
        command.version = true;
        return true;
    default:
        return false;
    }
}
} // namespace

int parse_scan_command(int argc, char **argv, ScanCommand &command) {
    // optind survives from one parse to the next; 1 starts again at the first argument after the
    // program's name.
    optind = 1;
    opterr = 0;
    int code = 0;
    while ((code = getopt_long(argc, argv, SHORT_OPTIONS, long_options, nullptr)) != -1) {
        if (code == '?' || code == ':') {
            cli_report_bad_option(SCAN_PROGRAM, code, argv);
            return EXIT_CLI_USAGE;
        }
        if (!read_option(code, optarg, command)) {
            return EXIT_CLI_USAGE;
        }
    }
    // Help and version need no FILE and skip the checks below, but a bad option anywhere among the
    // options has already returned an error.
    if (command.help || command.version) {
        return EXIT_CLI_OK;
    }
    // Checked after the loop because the two options may come in either order, and one given alone
    // is held against the other's default: --min-width 5000 fails against 4096. Equal widths pass.
    if (command.scan.min_width > command.scan.max_width) {
        cli_error(SCAN_PROGRAM, "minimum width %u is above maximum width %u",
                  command.scan.min_width, command.scan.max_width);
        return EXIT_CLI_USAGE;
    }
    if (optind >= argc) {
        cli_error(SCAN_PROGRAM, "missing FILE");
        return EXIT_CLI_USAGE;
    }
    // What is left from optind on are operands: with argc 4 and optind 2 there are two, and the
    // message names the second.
    if (argc - optind > 1) {
        cli_error(SCAN_PROGRAM, "only one FILE: '%s'", argv[optind + 1]);
        return EXIT_CLI_USAGE;
    }
    command.path = argv[optind];
    return EXIT_CLI_OK;
}
