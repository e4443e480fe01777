// pixgrub-widths: ranks the row widths and pixel formats at which a file's bytes line up.
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <new>

#include "app/version.h"
#include "cli/cli_files.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/cli_values.h"
#include "render/pixel_formats.h"
#include "widths/width_finder.h"

namespace {

const char PROGRAM[] = "pixgrub-widths";

// clang-format off
const char USAGE[] =
    "Usage: pixgrub-widths [OPTIONS] FILE\n"
    "Ranks the row widths (and pixel formats) at which the bytes of FILE line up as a\n"
    "picture, best first, with the keys that show each in pixgrub.\n"
    "\n"
    "  -f, --format F      the format to consider: its index, its name or its short\n"
    "                      name, or all (all)\n"
    CLI_USAGE_FORMATS
    "  -o, --offset N      byte where the examined region begins (0)\n"
    "  -b, --bit N         bit 7 to 0 of that byte where the first pixel begins (7)\n"
    "  -l, --length N      bytes examined from the offset (4 MiB, or to the end of FILE)\n"
    "      --min N         smallest width in pixels (2)\n"
    "      --max N         largest width in pixels (4096)\n"
    "  -k, --top K         how many widths to list (5)\n"
    "      --tsv           only lines of format index, width and score, tab-separated\n"
    "Numbers are decimal, or hexadecimal after x, X, 0x or 0X, as at pixgrub's prompts.\n"
    "\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the widths were listed\n"
    "  1  a bad option or value, or a missing argument\n"
    "  2  FILE cannot be opened or read, or is too large\n"
    "  3  standard output cannot be written\n"
    "  4  the region is too short for two rows of the smallest width, or nothing in it\n"
    "     lines up\n"
    "  5  memory could not be allocated\n";
// clang-format on

constexpr uint32_t DEFAULT_LENGTH = 4U << 20;

// Holds the defaults that stand when an option is not given. USAGE repeats them in parentheses, so
// a change here needs one there.
struct WidthsRequest {
    uint16_t format_mask = WIDTH_ALL_FORMATS;
    uint32_t offset = 0;
    uint8_t bit = 7;
    uint32_t length = 0; // 0: the default
    uint32_t min_width = 2;
    uint32_t max_width = 4096;
    uint32_t top = 5;
    bool tsv = false;
    // Points into argv, so it is not freed.
    const char *path = nullptr;
};

// Long options without a short one, above every character.
constexpr int OPTION_MIN = 256;
constexpr int OPTION_MAX = 257;
constexpr int OPTION_TSV = 258;
constexpr int OPTION_VERSION = 259;

// An option with a short form carries that letter as its code, so both spellings reach the same
// case; the entry of zeros ends the table for getopt_long.
const option long_options[] = {
    {"format", required_argument, nullptr, 'f'},
    {"offset", required_argument, nullptr, 'o'},
    {"bit", required_argument, nullptr, 'b'},
    {"length", required_argument, nullptr, 'l'},
    {"min", required_argument, nullptr, OPTION_MIN},
    {"max", required_argument, nullptr, OPTION_MAX},
    {"top", required_argument, nullptr, 'k'},
    {"tsv", no_argument, nullptr, OPTION_TSV},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long tell a missing value apart and print nothing itself.
constexpr char SHORT_OPTIONS[] = ":f:o:b:l:k:h";

// Stores one option's value in the request. False makes parse_arguments return EXIT_CLI_USAGE
// without a message of its own, so a new case that can fail has to report its reason itself.
bool read_option(int code, const char *value, WidthsRequest &request) {
    switch (code) {
    case 'f':
        return cli_read_format_mask(PROGRAM, value, request.format_mask);
    case 'o':
        return cli_read_number(PROGRAM, "offset", value, 0, request.offset);
    case 'b':
        return cli_read_bit(PROGRAM, value, request.bit);
    case 'l':
        return cli_read_number(PROGRAM, "length", value, 1, request.length);
    case OPTION_MIN:
        return cli_read_number(PROGRAM, "min", value, 1, request.min_width);
    case OPTION_MAX:
        return cli_read_number(PROGRAM, "max", value, 1, request.max_width);
    case 'k':
        return cli_read_number(PROGRAM, "top", value, 1, request.top);
    case OPTION_TSV:
        request.tsv = true;
        return true;
    default:
        return false;
    }
}

// EXIT_CLI_OK with the request filled, -1 after --help or --version, or EXIT_CLI_USAGE.
int parse_arguments(int argc, char **argv, WidthsRequest &request) {
    opterr = 0;
    int code = 0;
    // GNU getopt_long moves operands behind the options as it goes, so FILE may come before or
    // between them and still stands at optind after the loop.
    while ((code = getopt_long(argc, argv, SHORT_OPTIONS, long_options, nullptr)) != -1) {
        // Help and version end the parsing at once: a bad option before them has already failed,
        // and one after them is not looked at.
        if (code == 'h') {
            (void)std::fputs(USAGE, stdout);
            return -1;
        }
        if (code == OPTION_VERSION) {
            std::printf("pixgrub-widths (pixgrub) %s\n", PIXGRUB_VERSION);
            return -1;
        }
        if (code == '?' || code == ':') {
            cli_report_bad_option(PROGRAM, code, argv);
            return EXIT_CLI_USAGE;
        }
        if (!read_option(code, optarg, request)) {
            return EXIT_CLI_USAGE;
        }
    }
    // Checked after the loop because the two options come in either order, and one alone can clash
    // with the other's default: --min 5000 without --max fails against 4096. Equal values pass and
    // ask for a single width.
    if (request.max_width < request.min_width) {
        cli_error(PROGRAM, "max must be at least min (%u): '%u'", request.min_width,
                  request.max_width);
        return EXIT_CLI_USAGE;
    }
    if (optind >= argc) {
        cli_error(PROGRAM, "no FILE given; try 'pixgrub-widths --help'");
        return EXIT_CLI_USAGE;
    }
    if (argc - optind > 1) {
        cli_error(PROGRAM, "one FILE only: '%s'", argv[optind + 1]);
        return EXIT_CLI_USAGE;
    }
    request.path = argv[optind];
    return EXIT_CLI_OK;
}

// ---- The ranking --------------------------------------------------------------------------

void print_table(const std::vector<WidthCandidate> &candidates) {
    std::printf("rank  format                                 width  score  keys in pixgrub\n");
    unsigned rank = 1;
    for (const WidthCandidate &candidate : candidates) {
        // The longest text, two ten-digit numbers in the second form, takes 33 characters and the
        // terminator.
        char keys[64];
        const unsigned presses = presses_from_start(candidate.format);
        if (presses == 0) {
            (void)std::snprintf(keys, sizeof keys, "w %u Enter", candidate.width);
        } else {
            (void)std::snprintf(keys, sizeof keys, "p x%u, w %u Enter", presses, candidate.width);
        }
        std::printf("%4u  %u %-36s %6u  %5.3f  %s\n", rank++, candidate.format,
                    format_names[candidate.format], candidate.width, candidate.score, keys);
    }
}

// Prints no header and no rank, so the order of the lines carries the ranking; the score has one
// more decimal than in the table.
void print_tsv(const std::vector<WidthCandidate> &candidates) {
    for (const WidthCandidate &candidate : candidates) {
        std::printf("%u\t%u\t%.4f\n", candidate.format, candidate.width, candidate.score);
    }
}

// The region of the loaded file and the query over it; EXIT_CLI_EMPTY when there is no
// region at the offset.
int make_query(const WidthsRequest &request, const uint8_t *image, uint32_t size,
               WidthQuery &query) {
    // An offset equal to the size is refused too, so at least one byte is left and the subtraction
    // below cannot wrap; a size of 0 fails even at offset 0.
    if (request.offset >= size) {
        cli_error(PROGRAM, "offset %u is at or past the end of '%s' (%u bytes)", request.offset,
                  request.path, size);
        return EXIT_CLI_EMPTY;
    }
    const uint32_t rest = size - request.offset;
    // A length past the end of the file is cut without a message: in a 10 MiB file at offset 8 MiB
    // the default 4 MiB becomes 2 MiB.
    const uint32_t wanted = request.length == 0 ? DEFAULT_LENGTH : request.length;
    // The query borrows the image, which must outlive its use in rank_widths. The values go in by
    // position, so their order has to match the fields of WidthQuery.
    query = WidthQuery{image + request.offset,
                       wanted < rest ? wanted : rest,
                       request.bit,
                       request.format_mask,
                       request.min_width,
                       request.max_width,
                       request.top};
    return EXIT_CLI_OK;
}

// Two rows of the smallest width in at least one considered format.
bool region_holds_two_rows(const WidthQuery &query) {
    // The same length test that read_format makes for a considered format; made here first, it
    // gives a short region a message of its own instead of an empty ranking. The product is taken
    // in 64 bits because a large 32-bit width can overflow when doubled.
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        if (((query.format_mask >> format) & 1U) != 0 &&
            region_pixels(query.length, query.bit, format) >= 2ULL * query.min_width) {
            return true;
        }
    }
    return false;
}

int rank_file(const WidthsRequest &request, const uint8_t *image, uint32_t size) {
    WidthQuery query{};
    const int status = make_query(request, image, size, query);
    if (status != EXIT_CLI_OK) {
        return status;
    }
    if (!region_holds_two_rows(query)) {
        cli_error(PROGRAM,
                  "%zu bytes from offset %u are too few for two rows of %u pixels in the "
                  "formats considered",
                  query.length, request.offset, request.min_width);
        return EXIT_CLI_EMPTY;
    }
    std::vector<WidthCandidate> candidates;
    // Running out of memory is turned into a status here so that control still returns to main,
    // which frees the image.
    try {
        candidates = rank_widths(query);
    } catch (const std::bad_alloc &) {
        cli_error(PROGRAM, "memory could not be allocated");
        return EXIT_CLI_NO_MEMORY;
    }
    // The region can hold two rows and still give no candidate: a region of zeros has no
    // brightness steps, so no lag is a peak.
    if (candidates.empty()) {
        cli_error(PROGRAM, "nothing lines up at any width from %u to %u", request.min_width,
                  request.max_width);
        return EXIT_CLI_EMPTY;
    }
    // Neither printer looks at what printf returns; a write that fails on the way leaves the error
    // flag on stdout, which is read once after them.
    if (request.tsv) {
        print_tsv(candidates);
    } else {
        print_table(candidates);
    }
    // A full disk or a closed pipe must not pass for a ranking.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        cli_error(PROGRAM, "cannot write standard output");
        return EXIT_CLI_OUTPUT;
    }
    return EXIT_CLI_OK;
}

} // namespace

int main(int argc, char **argv) {
    WidthsRequest request;
    const int parsed = parse_arguments(argc, argv, request);
    if (parsed != EXIT_CLI_OK) {
        // Only --help and --version give a negative value, which counts as success for the shell.
        return parsed < 0 ? EXIT_CLI_OK : parsed;
    }
    // Once loaded, the image belongs to main and is released with std::free, so it has to come
    // from malloc or its kin.
    uint8_t *image = nullptr;
    uint32_t size = 0;
    const int loaded = cli_load_input(PROGRAM, request.path, image, size);
    if (loaded != EXIT_CLI_OK) {
        return loaded;
    }
    const int status = rank_file(request, image, size);
    std::free(image);
    return status;
}
