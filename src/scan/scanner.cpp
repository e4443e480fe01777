#include "scan/scanner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <thread>
#include <utility>

#include "scan/alike_frames.h"
#include "scan/backdrop_icons.h"
#include "scan/bit_pairs.h"
#include "scan/bit_runs.h"
#include "scan/black_margins.h"
#include "scan/block_stats.h"
#include "scan/coding_cost.h"
#include "scan/frame_margins.h"
#include "scan/gray_neighbours.h"
#include "scan/half_width.h"
#include "scan/icon_beside_run.h"
#include "scan/icon_margins.h"
#include "scan/join_pieces.h"
#include "scan/joined_pictures.h"
#include "scan/minor_runs.h"
#include "scan/noise_bounds.h"
#include "scan/overlaps.h"
#include "scan/own_width.h"
#include "scan/part_rows.h"
#include "scan/pixel_edges.h"
#include "scan/pixel_units.h"
#include "scan/plain_pixels.h"
#include "scan/reading_edges.h"
#include "scan/refine.h"
#include "scan/region_filter.h"
#include "scan/region_rest.h"
#include "scan/small_pictures.h"
#include "scan/small_stretches.h"
#include "scan/stretches.h"
#include "scan/strip_width.h"
#include "scan/texture_border.h"
#include "scan/textures.h"
#include "scan/top_bit.h"
#include "scan/whole_pictures.h"
#include "scan/zero_gap_tail.h"
#include "widths/width_finder.h"

namespace {

// Blocks per task of the first pass: 1 MiB, to spread the work finely among threads.
constexpr size_t FIRST_PASS_TASK_BLOCKS = 4096;
// The width finder sees at most this much of a stretch; the refinement then follows the rows
// as far as they go.
constexpr size_t WIDTH_WINDOW_BYTES = 1 << 20;
constexpr size_t WIDTHS_PER_FORMAT = 1;
// A format is tried on a stretch when at least this share of as many of its blocks read
// smooth in it as in the format most of its blocks read smooth in.
constexpr double FORMAT_SHARE = 0.5;
// How much further the refinement first looks past a stretch when the region reaches its
// end, doubled each round.
constexpr size_t REACH_ROWS = 16;
constexpr size_t REACH_BYTES = 16384;
constexpr unsigned MAX_REACH_ROUNDS = 8;
// Rows the refinement first looks past either end of a stretch: the first pass marks whole
// blocks only, and a picture's plain last rows, which its blocks do not show, pay for the
// border line above them only when the refinement sees enough of them.
constexpr size_t MARGIN_ROWS = 4;
// Rows shorter than this are not told apart from the likeness of neighbouring pixels: 16 pixels
// of 1 bit are two bytes, the next two bytes of a 16-bit picture line up with them.
constexpr size_t MIN_ROW_BYTES = 8;
// In the stretches too short for the first pass (small_stretches.h) rows of two bytes are
// followed, 16 pixels of 1 bit: there the data beside the picture is no picture at all, and
// the region must stand as a small picture of its own.
constexpr size_t SMALL_MIN_ROW_BYTES = 2;
// The score a region needs there: an icon on white matches one row on only a little better
// than two of its pixels drawn apart, which are mostly white too.
constexpr double SMALL_MIN_SCORE = 0.3;
// The widths the width finder ranks there are tried divided by 2 to this too: over the few rows
// of a small picture, rows that repeat every few rows (a sprite's stripes, a frame's bands)
// line up at a multiple of its width as well as at its own.
constexpr uint32_t SMALL_WIDTH_DIVISORS = 4;
// Readings whose pixels differ from their left neighbours by up to this many times the
// smoothest reading's are plausible.
constexpr double PLAUSIBLE_SPREAD = 1.5;
// The share of gray pixels that makes a 24- or 32-bit reading a gray picture, and a mostly
// gray one; and the share of pixels equal to the one before that makes it one of mostly plain
// areas (a screenshot has nine in ten so, a photo a fifth, a table of rising numbers none).
constexpr double GRAY_SHARE = 0.9;
constexpr double MOSTLY_GRAY_SHARE = 0.5;
constexpr double MOSTLY_PLAIN_SHARE = 0.5;
// The steps between bytes at every place in a pixel but one come to less than this share of
// the steps at that one place when the bytes are the channels of mostly gray pixels.
constexpr double CHANNEL_STEPS = 0.5;
// A 1-bit picture's bytes that are neither all set nor all clear change at most this often
// within a byte on average.
constexpr double RUN_CHANGES = 1.5;
// How much smoother words whose top bit is clear must read as RGB 565 than as XRGB 1555 to be
// taken for 565: a 1555 picture read as 565 has its red halved and its green on a finer scale,
// which alone makes a flat one read a little smoother so.
constexpr double DARK_565_SMOOTHER = 0.7;
// Bytes a measure of byte lags looks at, at most (every so many of a large region), and how
// much better another pixel size's lag must match to be the region's.
constexpr uint64_t BYTE_LAG_SAMPLES = 1 << 14;
constexpr double CLEARER_PERIOD = 0.8;
// A region is reported when its rows match one row on clearly better than unrelated pixels
// and better than one pixel off that lag (data with order but no rows, such as a table of
// rising numbers, matches every lag alike).
constexpr double MIN_SCORE = 0.4;
constexpr double MAX_LAG_CONTRAST = 0.9;
// Nor is a reading whose pixels are less like their left neighbours than two drawn apart, as
// no picture's are, whatever its rows: a plain area of three unequal channels read as gray at
// a multiple of three bytes a row, or a table of records a row long, matches one row on.
constexpr double MAX_ACROSS = 1.0;
// What is left of a stretch beside a region found is looked at again when it is this long;
// when it is shorter, down to MIN_ICON_REMAINDER_BYTES, for an icon only.
constexpr size_t MIN_REMAINDER_BYTES = 4096;
constexpr size_t MIN_ICON_REMAINDER_BYTES = 1024;
constexpr unsigned MAX_SPLITS = 16;
// Pixels the cost of a reading looks at, at most; a rough first cost looks at fewer, and the
// readings within this factor of the roughly cheapest are costed again closely.
constexpr uint64_t COST_SAMPLES = 1 << 15;
constexpr uint64_t ROUGH_COST_SAMPLES = 1 << 11;
constexpr double ROUGH_COST_SPREAD = 1.1;
// A reading in pixels twice as large must code the rows in this share fewer bits to win: data
// smooth in small pixels stays smooth read in larger ones, which join the changes of
// neighbouring pixels into one, so that a flat picture in small pixels codes about as well
// read in larger ones.
constexpr double PIXEL_SIZE_TOLL = 0.02;
// How much more a reading in pixels whose size the bytes' edges show may cost than one a byte a
// pixel: the channels of a true-colour pixel each predicted from the one before it code about
// as well read as bytes.
constexpr double PIXEL_EDGES_COST_SPREAD = 1.1;
// The parts of such a region in which neighbouring gray levels are looked for too.
constexpr uint64_t GRAY_NEIGHBOUR_PARTS = 4;
// A reading of the stretch in rows of another length takes the place of the one chosen when it
// covers this share of the bytes of either at least and codes them in this share of the bits.
constexpr double SAME_BYTES_SHARE = 0.9;
constexpr double OTHER_ROWS_GAIN = 0.8;
// Places at which the rows at multiples of a region's width are compared, and the multiples
// whose rows match best that are costed.
constexpr size_t MULTIPLE_SAMPLES = 2048;
constexpr size_t MULTIPLES_COSTED = 3;
// How many fewer bits a multiple of the width must code a region in: a flat picture of few
// edges also codes about as well when its rows are paired side by side.
constexpr double MULTIPLE_GAIN = 0.8;
// Regions read in pixels of this many bits or more are split at a block that reads as noise;
// in smaller pixels a dithered area or a line of small text often does.
constexpr unsigned NOISE_MIN_BITS = 16;
// A reading followed again within the blocks of noise beside its stretch stands when its
// region is this long at least: a small picture's edge blocks, part data, may read as noise,
// and the bounds then cut into it.
constexpr uint64_t MIN_WITHIN_NOISE_BYTES = 4096;
// The runs of a stretch that reads as nothing looked at on their own (minor_runs.h): in a
// stretch of this many bytes at most (a few small pictures and the data between them), and
// what they hold stands with a score a little above a small picture's (0.7 lets in a stray
// reading).
constexpr size_t MAX_MINOR_STRETCH_BYTES = 32768;
// A region read at the width of a few frames of a strip side by side has its frames looked
// for at its width divided by up to this many.
constexpr uint32_t MAX_FRAMES_A_ROW = 4;
constexpr double MIN_MINOR_SCORE = 0.75;
// Two regions of one reading are one picture across a band of zeros of at most this many rows.
constexpr uint64_t MAX_BAND_ROWS = 32;
// The runs of foreign blocks inside a region at which it is looked at as two pictures, at most
// (joined_pictures.h), the longest first: each costs a reading of the bytes either side of it,
// and the data between two pictures is nearly always among the longest such runs.
constexpr size_t MAX_JOIN_GAPS = 3;

// Runs task(i) for every i below count on the given number of threads.
template <typename Task> void run_parallel(size_t count, unsigned threads, const Task &task) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++) {
            task(i);
        }
    };
    std::vector<std::thread> pool;
    const size_t helpers = std::min<size_t>(threads, count) - (count > 0 ? 1 : 0);
    pool.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread &thread : pool) {
        thread.join();
    }
}

std::vector<BlockClass> first_pass(const uint8_t *bytes, size_t length, uint16_t format_mask,
                                   unsigned threads) {
    const size_t blocks = (length + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES;
    std::vector<BlockClass> classes(blocks);
    const size_t tasks = (blocks + FIRST_PASS_TASK_BLOCKS - 1) / FIRST_PASS_TASK_BLOCKS;
    run_parallel(tasks, threads, [&](size_t task) {
        const size_t last = std::min(blocks, (task + 1) * FIRST_PASS_TASK_BLOCKS);
        for (size_t k = task * FIRST_PASS_TASK_BLOCKS; k < last; ++k) {
            const size_t begin = k * SCAN_BLOCK_BYTES;
            classes[k] = classify_block(bytes + begin, std::min(SCAN_BLOCK_BYTES, length - begin),
                                        format_mask);
        }
    });
    return classes;
}

struct Scan {
    const uint8_t *bytes;
    size_t length;
    const ScanOptions &options;
    const std::vector<BlockClass> &classes; // the first pass's
    size_t min_row_bytes = MIN_ROW_BYTES;   // shorter rows are not followed
    double min_score = MIN_SCORE;           // nor rows that bear out less
    uint32_t width_divisors = 1;            // the widths ranked divided by 2 to this are tried too
    JoinLooks *join_looks = nullptr;        // the regions looked at for two pictures so far
};

bool is_16bit(uint16_t format) {
    return format == 5 || format == 6;
}

// The byte at which the width finder starts on a stretch: where its 16-bit pixels begin.
// Of the words of [begin, end) read from begin + phase that differ from the word before, the
// share whose top bit is set.
double top_bit_share(const Scan &scan, size_t begin, size_t end, size_t phase) {
    uint64_t changing = 0;
    uint64_t set = 0;
    for (size_t at = begin + phase + 2; at + 1 < end; at += 2) {
        const uint8_t *word = scan.bytes + at;
        if (word[0] == word[-2] && word[1] == word[-1]) {
            continue;
        }
        ++changing;
        set += word[1] >> 7;
    }
    return changing > 0 ? static_cast<double>(set) / static_cast<double>(changing) : 0.5;
}

bool is_constant_share(double share) {
    return share <= 0.01 || share >= 0.99;
}

size_t window_origin(const Scan &scan, const Stretch &stretch) {
    const bool wants_16bit = (stretch.formats & 0x60) != 0;
    if (!wants_16bit) {
        return stretch.begin;
    }
    // XRGB 1555 leaves the top bit of its words alone, and the changing pixels show it in the
    // words' true phase only; otherwise the first pass's vote stands.
    const bool even = is_constant_share(top_bit_share(scan, stretch.begin, stretch.end, 0));
    const bool odd = is_constant_share(top_bit_share(scan, stretch.begin, stretch.end, 1));
    if (even != odd) {
        return stretch.begin + (odd ? 1 : 0);
    }
    return stretch.begin + (stretch.phase16 != 0 ? 1 : 0);
}

struct Evaluated {
    ScanRegion region;
    RefinedRegion refined;
    bool weak_rows; // its row lag beats the lags beside it too narrowly to stand on its own
};

// The region of the refined units of stream, read from byte low in format at width pixels a
// row.
ScanRegion region_at(size_t low, const UnitStream &stream, const RefinedRegion &refined,
                     uint16_t format, uint32_t width) {
    const size_t row_bits = size_t{width} * format_bits(format);
    const size_t row_units = row_bits / stream.unit_bits;
    const uint64_t rows = (refined.unit_count + row_units - 1) / row_units;
    const size_t first_bit = refined.first_unit * stream.unit_bits;
    return {low + first_bit / 8,
            static_cast<uint8_t>(7 - first_bit % 8),
            (first_bit % 8 + rows * row_bits + 7) / 8,
            format,
            width,
            rows,
            refined.score};
}

// Whether the region found in the stretch's own bytes, [low, high), before the refinement
// looked further, is an icon whose rows bear out, with its margins (icon_margins.h): an icon
// the first pass saw beside a larger picture, whose rows the region then ran on across at the
// icon's width (a screenshot's plain areas match one row on at nearly any width), so that the
// rows of the whole bear out only weakly. Then refined and stream are that region's.
bool icon_in_own_bytes(const Scan &scan, size_t low, size_t high, uint16_t format, uint32_t width,
                       RefinedRegion &refined, UnitStream &stream) {
    const UnitStream own = unit_stream(scan.bytes + low, high - low, format);
    const size_t row_units = size_t{width} * format_bits(format) / own.unit_bits;
    RefinedRegion icon = find_region(own, 0, own.count, row_units);
    if (icon.unit_count == 0) {
        return false;
    }
    measure_region(own, row_units, icon);
    const ScanRegion region = region_at(low, own, icon, format, width);
    if (!is_icon_shaped(format, width, region.rows) || icon.lag_contrast > MAX_LAG_CONTRAST ||
        icon.score < least_reading_score(format, width, region.rows, MIN_SCORE) ||
        icon.across > MAX_ACROSS || !has_icon_margins(scan.bytes, scan.length, region)) {
        return false;
    }
    refined = icon;
    stream = own;
    return true;
}

// Of the bytes [low, high) that a reading was followed over, those before the run it found
// there, [first_bit, end_bit), when that run lies after the one it had before (which ended at
// last_end_bit), or else those after it, from a whole 16-bit word of the stretch's pixels
// (those of words begin a whole number of words from origin).
ByteSpan window_beside(bool words, size_t origin, size_t low, size_t high, size_t first_bit,
                       size_t end_bit, size_t last_end_bit) {
    if (first_bit >= last_end_bit) {
        return {low, first_bit / 8};
    }
    size_t after = std::min(high, (end_bit + 7) / 8);
    if (words && after < high && (origin - after) % 2 != 0) {
        ++after;
    }
    return {after, high};
}

// The region of one width candidate, when its rows match one row on; weak_rows set when they
// match barely better than two pixels or a few bytes off that lag. It lies within the
// stretch's reach. A texture's rows need not score so well, but must hold in every part of it
// (textures.h).
bool try_candidate(const Scan &scan, size_t origin, const Stretch &stretch,
                   const WidthCandidate &candidate, Evaluated &evaluated, bool texture = false) {
    const size_t begin = stretch.begin;
    const size_t end = stretch.end;
    const size_t floor = stretch.reach_begin;
    const size_t top = std::min(scan.length, stretch.reach_end);
    ScanRegion &region = evaluated.region;
    RefinedRegion &refined = evaluated.refined;
    const uint16_t format = candidate.format;
    const unsigned bits = format_bits(format);
    const size_t row_bits = size_t{candidate.width} * bits;
    const size_t row_bytes = (row_bits + 7) / 8;
    if (row_bytes < scan.min_row_bytes) {
        return false;
    }
    // Look a little past the stretch.
    const size_t margin = std::max<size_t>(MARGIN_ROWS * row_bytes, SCAN_BLOCK_BYTES);
    size_t low = begin > floor + margin ? begin - margin : floor;
    if (is_16bit(format) && (origin - low) % 2 != 0) {
        ++low; // keep the words of the stream on the stretch's pixels
    }
    size_t high = std::min(top, end + margin);
    if (high <= low) {
        return false; // a part of a stretch that lies wholly past the reach it was given
    }
    // A picture the first pass saw in pieces reaches past the stretch: while the region
    // touches an end of the bytes looked at, look further that way.
    UnitStream stream{};
    size_t row_units = 0;
    size_t reach = std::max<size_t>(REACH_ROWS * row_bytes, REACH_BYTES);
    size_t last_first_bit = SIZE_MAX;
    size_t last_end_bit = SIZE_MAX;
    const size_t own_low = low;
    const size_t own_high = high;
    for (unsigned round = 0;; ++round) {
        stream = unit_stream(scan.bytes + low, high - low, format);
        row_units = row_bits / stream.unit_bits;
        refined = find_region(stream, 0, stream.count, row_units);
        const size_t first_bit = low * 8 + refined.first_unit * stream.unit_bits;
        const size_t end_bit = first_bit + refined.unit_count * stream.unit_bits;
        const bool at_low =
            refined.unit_count > 0 && low > floor && refined.first_unit < 2 * row_units;
        const bool at_high =
            refined.unit_count > 0 && high < top &&
            refined.first_unit + refined.unit_count + 2 * row_units >= stream.count;
        // Looking further found another run wholly beside the one it had: the stretch's own
        // icon stands, found again in the bytes up to that run (icon_beside_run.h).
        if (round > 0 && refined.unit_count > 0 &&
            (first_bit >= last_end_bit || end_bit <= last_first_bit)) {
            const ByteSpan beside = window_beside(is_16bit(format), origin, low, high, first_bit,
                                                  end_bit, last_end_bit);
            OwnRun own{};
            if (icon_beside_run(scan.bytes, beside, {begin, end}, format, candidate.width,
                                scan.min_score, MAX_LAG_CONTRAST, own)) {
                low = beside.begin;
                high = beside.end;
                stream = own.stream;
                refined = own.refined;
                break;
            }
        }
        // Looking further is worth it while the region grows with it.
        const bool grew = first_bit != last_first_bit || end_bit != last_end_bit;
        if (round == MAX_REACH_ROUNDS || (!at_low && !at_high) || !grew) {
            break;
        }
        last_first_bit = first_bit;
        last_end_bit = end_bit;
        if (at_low) {
            size_t step = std::min(low - floor, reach);
            if (is_16bit(format) && step % 2 != 0) {
                --step; // the words stay on the stretch's pixels
            }
            low -= step;
        }
        if (at_high) {
            high = std::min(top, high + reach);
        }
        reach *= 2;
    }
    if (texture) {
        // Rows that may be a texture's at all are read at the texture's exact period (a pixel
        // off the width finder's when its pattern repeats so) and edges.
        measure_region(stream, row_units, refined);
        if (!may_be_texture(refined)) {
            return false;
        }
        row_units = texture_row_units(stream, row_units, refined);
        refined = with_texture_edges(stream, row_units, refined);
    }
    measure_region(stream, row_units, refined);
    if ((low != own_low || high != own_high) && refined.lag_contrast > MAX_LAG_CONTRAST &&
        icon_in_own_bytes(scan, own_low, own_high, format, candidate.width, refined, stream)) {
        low = own_low;
    }
    // Whole rows, a part row counted as one unless it is a few pixels narrower than a byte
    // (part_rows.h).
    const uint64_t rows = rows_of_units(refined.unit_count, row_units, stream.unit_bits);
    const bool rows_hold = texture ? texture_rows_hold(stream, row_units, refined)
                                   : refined.score >= least_reading_score(format, candidate.width,
                                                                          rows, scan.min_score) &&
                                         refined.across <= MAX_ACROSS;
    if (refined.unit_count == 0 || !rows_hold || rows < scan.options.min_rows) {
        return false;
    }
    evaluated.weak_rows = refined.lag_contrast > MAX_LAG_CONTRAST;
    const size_t first_bit = refined.first_unit * stream.unit_bits;
    region.offset = low + first_bit / 8;
    region.bit = static_cast<uint8_t>(7 - first_bit % 8);
    const size_t width = row_units * stream.unit_bits / bits;
    region.length = (first_bit % 8 + rows * width * bits + 7) / 8;
    region.length = std::min<uint64_t>(region.length, scan.length - region.offset);
    region.format = format;
    region.width = static_cast<uint32_t>(width);
    region.rows = rows;
    region.score = refined.score;
    return true;
}

bool has_alike_channels(const Scan &scan, const ScanRegion &region);
bool rows_are_strong(const Scan &scan, const ScanRegion &region, bool whole_pixel_lags);

// A candidate in pixels of 16 bits or more whose rows bear out only weakly, followed again
// within the blocks of noise beside its stretch when its region reached across them
// (noise_bounds.h): rows run on across the data after a picture into the plain areas and
// smooth waves of the next one, which match at any width, read weaker than its own. True,
// within set, when its rows are strong there, or, in true colour whose channels are alike (a
// screenshot), strong against the lags whole pixels off (best_of_readings).
bool within_noise(const Scan &scan, size_t origin, const Stretch &stretch, const Evaluated &weak,
                  Evaluated &within) {
    const ScanRegion &region = weak.region;
    if (format_bits(region.format) < NOISE_MIN_BITS) {
        return false;
    }
    const Stretch bounded = within_noise_bounds(scan.classes, stretch);
    if ((bounded.reach_begin <= region.offset &&
         region.offset + region.length <= bounded.reach_end) ||
        bounded.reach_end - bounded.reach_begin < MIN_WITHIN_NOISE_BYTES) {
        return false;
    }
    const WidthCandidate candidate{region.format, region.width, 0};
    return try_candidate(scan, origin, bounded, candidate, within) &&
           (!within.weak_rows || (has_alike_channels(scan, within.region) &&
                                  rows_are_strong(scan, within.region, true))) &&
           within.region.length >= MIN_WITHIN_NOISE_BYTES;
}

// The width finder's best widths for each format the first pass saw in the stretch, asked
// format by format: which format a stretch is in, the rows themselves decide below.
std::vector<WidthCandidate> width_candidates(const Scan &scan, const Stretch &stretch,
                                             size_t origin) {
    std::vector<WidthCandidate> candidates;
    uint32_t most = 0;
    for (const uint32_t blocks : stretch.smooth_blocks) {
        most = std::max(most, blocks);
    }
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        // Formats in which only a few of the stretch's blocks read smooth are not its own.
        if ((stretch.formats & (1U << format)) == 0 ||
            stretch.smooth_blocks[format] < most * FORMAT_SHARE) {
            continue;
        }
        const WidthQuery query{scan.bytes + origin,
                               std::min(stretch.end - origin, WIDTH_WINDOW_BYTES),
                               7,
                               static_cast<uint16_t>(1U << format),
                               scan.options.min_width,
                               scan.options.max_width,
                               WIDTHS_PER_FORMAT};
        const std::vector<WidthCandidate> ranked = rank_widths(query);
        candidates.insert(candidates.end(), ranked.begin(), ranked.end());
        for (const WidthCandidate &one : ranked) {
            for (uint32_t k = 2; k <= scan.width_divisors; ++k) {
                if (one.width % k == 0 && one.width / k >= scan.options.min_width) {
                    candidates.push_back({format, one.width / k, one.score});
                }
            }
        }
    }
    return candidates;
}

// Of one format's widths, the one whose rows predict their pixels best: the true width, not
// its multiples.
std::vector<Evaluated> best_width_per_format(const std::vector<Evaluated> &evaluated) {
    std::vector<Evaluated> best;
    for (const Evaluated &one : evaluated) {
        auto same = std::find_if(best.begin(), best.end(), [&](const Evaluated &other) {
            return other.region.format == one.region.format;
        });
        if (same == best.end()) {
            best.push_back(one);
        } else if (one.refined.prediction < same->refined.prediction) {
            *same = one;
        }
    }
    return best;
}

// Among the pixels of a region read with pixel_bytes bytes that differ from the pixel before,
// the share whose first three bytes are (nearly) equal, at the best of the byte phases: close
// to 1 for a gray picture stored in 24 or 32 bits.
double gray_share(const Scan &scan, const ScanRegion &region, unsigned pixel_bytes) {
    double best = 0;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    for (unsigned phase = 0; phase < pixel_bytes; ++phase) {
        uint64_t changing = 0;
        uint64_t gray = 0;
        for (uint64_t at = region.offset + phase + pixel_bytes; at + pixel_bytes <= end;
             at += pixel_bytes) {
            const uint8_t *pixel = scan.bytes + at;
            if (std::equal(pixel, pixel + pixel_bytes, pixel - pixel_bytes)) {
                continue;
            }
            ++changing;
            gray +=
                std::abs(pixel[0] - pixel[1]) <= 1 && std::abs(pixel[1] - pixel[2]) <= 1 ? 1 : 0;
        }
        if (changing > 0) {
            best = std::max(best, static_cast<double>(gray) / static_cast<double>(changing));
        }
    }
    return best;
}

// Whether a region in 24 or 32 bits is a mostly gray picture or one of mostly plain areas,
// whose channels are alike where its pixels change.
bool has_alike_channels(const Scan &scan, const ScanRegion &region) {
    const unsigned bits = format_bits(region.format);
    return bits >= 24 && (gray_share(scan, region, bits / 8) >= MOSTLY_GRAY_SHARE ||
                          plain_pixel_share(scan.bytes, scan.length, region) >= MOSTLY_PLAIN_SHARE);
}

// Whether the bytes of a region are runs of bits, as those of a 1-bit picture are: a byte
// neither all set nor all clear holds the edge of a shape, a change or two, where the bytes of
// wider pixels read one bit a pixel change at random, three or four times a byte. A drawing of
// lines a pixel wide changes twice in most of its mixed bytes, and never more (bit_runs.h).
bool in_runs_of_bits(const Scan &scan, const ScanRegion &region) {
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    return bit_changes_per_mixed_byte(scan.bytes + region.offset, end - region.offset) <=
               RUN_CHANGES ||
           in_thin_lines(scan.bytes + region.offset, end - region.offset);
}

// Whether the top bit of the region's 16-bit words is the same nearly everywhere: the unused
// bit of XRGB 1555, where RGB 565 keeps the top of its red. Its first and last rows are left
// out, as in its coding cost: a region a few words off its picture's edges takes in data whose
// top bit is set one word in two.
bool top_bit_unused(const Scan &scan, const ScanRegion &region) {
    const uint64_t trim = region.rows >= MIN_INNER_ROWS ? COST_TRIM_ROWS * region.width * 2 : 0;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length) - trim;
    if (end <= region.offset + trim) {
        return false;
    }
    return words_top_bit_unused(scan.bytes + region.offset + trim, end - region.offset - trim);
}

// Whether the top bit of most of the region's 16-bit words is set.
bool top_bit_set(const Scan &scan, const ScanRegion &region) {
    uint64_t set = 0;
    uint64_t words = 0;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    for (uint64_t at = region.offset + 1; at < end; at += 2, ++words) {
        set += scan.bytes[at] >> 7;
    }
    return set * 2 > words;
}

// How much the colour of the region's 16-bit pixels changes from one pixel to the next, read
// as XRGB 1555 or as RGB 565, each channel on a scale of 0 to 1. The wrong reading moves a
// bit between red and green, which makes its channels jump where the right reading's change
// smoothly.
double colour_roughness(const Scan &scan, const ScanRegion &region, bool rgb565) {
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    const unsigned green_bits = rgb565 ? 6 : 5;
    const double scales[] = {1.0 / 31, 1.0 / ((1U << green_bits) - 1), 1.0 / 31};
    const auto channels = [&](uint64_t at, unsigned(&c)[3]) {
        const unsigned word = scan.bytes[at] | (unsigned{scan.bytes[at + 1]} << 8);
        c[0] = (word >> (5 + green_bits)) & 31;
        c[1] = (word >> 5) & ((1U << green_bits) - 1);
        c[2] = word & 31;
    };
    double total = 0;
    uint64_t pairs = 0;
    for (uint64_t at = region.offset + 2; at + 2 <= end; at += 2, ++pairs) {
        unsigned here[3];
        unsigned before[3];
        channels(at, here);
        channels(at - 2, before);
        for (unsigned k = 0; k < 3; ++k) {
            total += std::abs(static_cast<int>(here[k]) - static_cast<int>(before[k])) * scales[k];
        }
    }
    return pairs > 0 ? total / static_cast<double>(pairs) : 0;
}

// XRGB 1555 or RGB 565 for a region whose top bit is the same nearly everywhere. A clear top
// bit is most often the unused bit of XRGB 1555, but it is the top of the red of a dark RGB
// 565 picture too, which reads clearly smoother so; one set everywhere is as likely the top of
// the red of a bright RGB 565 picture, and the smoother reading decides.
uint16_t format_16bit(const Scan &scan, const ScanRegion &region) {
    const double rough_565 = colour_roughness(scan, region, true);
    const double rough_1555 = colour_roughness(scan, region, false);
    if (!top_bit_set(scan, region)) {
        return rough_565 < DARK_565_SMOOTHER * rough_1555 ? 6 : 5;
    }
    return rough_565 < rough_1555 ? 6 : 5;
}

// A 16-bit region in XRGB 1555 or RGB 565. The same words, the same rows: only the top bit
// tells the two apart. When the top bit is unused one byte on, the words were read a byte
// early: smooth pictures read about as well across the pairs of their bytes.
ScanRegion in_16bit_format(const Scan &scan, ScanRegion region) {
    ScanRegion shifted = region;
    ++shifted.offset;
    if (shifted.length > 1) {
        --shifted.length;
    }
    if (top_bit_unused(scan, region)) {
        region.format = format_16bit(scan, region);
    } else if (shifted.offset + shifted.length <= scan.length && top_bit_unused(scan, shifted)) {
        region = shifted;
        region.format = format_16bit(scan, region);
    } else {
        region.format = 6;
    }
    return region;
}

const Evaluated *reading_of(const std::vector<Evaluated> &readings, uint16_t format) {
    for (const Evaluated &one : readings) {
        if (one.region.format == format) {
            return &one;
        }
    }
    return nullptr;
}

// Whether the bytes of a region read as 8-bit gray show the channels of pixels of pixel_bytes
// bytes: the steps from one byte to the next, taken apart by their place in a pixel, are
// nearly nothing at all but one place (from the channels of one pixel to the next pixel's) in
// a mostly gray picture of 24 or 32 bits, where those of an 8-bit picture are alike at every
// place. phase is then how many bytes after the region's first one its first whole pixel
// begins.
bool shows_channels(const Scan &scan, const ScanRegion &region, unsigned pixel_bytes,
                    unsigned &phase) {
    phase = 0;
    if (pixel_bytes < 2 || pixel_bytes > 4) {
        return false;
    }
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    uint64_t steps[4] = {0, 0, 0, 0};
    for (uint64_t at = region.offset; at + 1 < end; ++at) {
        steps[(at - region.offset) % pixel_bytes] +=
            static_cast<unsigned>(std::abs(scan.bytes[at + 1] - scan.bytes[at]));
    }
    const uint64_t *largest = std::max_element(steps, steps + pixel_bytes);
    const uint64_t rest = std::accumulate(steps, steps + pixel_bytes, uint64_t{0}) - *largest;
    phase = static_cast<unsigned>(largest - steps + 1) % pixel_bytes;
    return static_cast<double>(rest) < CHANNEL_STEPS * static_cast<double>(*largest);
}

// An 8-bit gray region read in 24 or 32 bits when its bytes are those of mostly gray pixels:
// the reading of the stretch in that format when it has one over the same rows, otherwise
// the same rows from the first whole pixel on.
bool as_gray_channels(const Scan &scan, const std::vector<Evaluated> &readings,
                      const ScanRegion &gray, ScanRegion &wide_region) {
    const uint64_t row_bits = uint64_t{gray.width} * 8;
    for (const uint16_t wide : {uint16_t{8}, uint16_t{7}}) {
        const unsigned pixel_bytes = format_bits(wide) / 8;
        if (row_bits % format_bits(wide) != 0) {
            continue;
        }
        const Evaluated *other = reading_of(readings, wide);
        unsigned phase = 0;
        const bool channels = shows_channels(scan, gray, pixel_bytes, phase);
        if (other != nullptr && uint64_t{other->region.width} * format_bits(wide) == row_bits &&
            (channels || gray_share(scan, other->region, pixel_bytes) >= GRAY_SHARE) &&
            !holds_gray_neighbours(scan.bytes, scan.length, other->region)) {
            wide_region = other->region;
            return true;
        }
        if (other == nullptr && channels && gray.length > phase) {
            wide_region = gray;
            wide_region.format = wide;
            wide_region.width = static_cast<uint32_t>(row_bits / format_bits(wide));
            wide_region.offset += phase;
            wide_region.length -= phase;
            return true;
        }
    }
    return false;
}

// Mean difference of the region's bytes from the byte lag further on.
double byte_lag_difference(const Scan &scan, const ScanRegion &region, unsigned lag) {
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    const uint64_t stride = sample_stride(region.length, BYTE_LAG_SAMPLES);
    uint64_t total = 0;
    uint64_t count = 0;
    for (uint64_t at = region.offset; at + lag < end; at += stride, ++count) {
        total += static_cast<unsigned>(std::abs(scan.bytes[at] - scan.bytes[at + lag]));
    }
    return count > 0 ? static_cast<double>(total) / static_cast<double>(count) : 0;
}

// Of the readings in whole bytes over the same rows as chosen, the one whose pixel size the
// bytes themselves show: each channel byte is most like the same channel's byte a pixel on,
// so 16-bit words match two bytes on better than one, true colour three or four bytes on;
// gray bytes match their neighbours best. Readings in pixels of other sizes over the same
// rows otherwise look about as smooth (a picture's channels rise and fall together). A reading
// whose rows were weak on their own counts here too: a screenshot's 16-bit rows match two
// pixels off nearly as well as a row on, and read as 32 bits, two pixels one, look stronger.
const Evaluated *by_byte_period(const Scan &scan, const Evaluated &chosen,
                                const std::vector<Evaluated> &readings,
                                const std::vector<Evaluated> &weak) {
    const unsigned bits = format_bits(chosen.region.format);
    if (bits < 8) {
        return &chosen;
    }
    const uint64_t row_bits = uint64_t{chosen.region.width} * bits;
    double lag_difference[5] = {0, 0, 0, 0, 0};
    for (unsigned lag = 1; lag <= 4; ++lag) {
        lag_difference[lag] = byte_lag_difference(scan, chosen.region, lag);
    }
    const Evaluated *best = &chosen;
    double best_difference = lag_difference[bits / 8];
    for (const std::vector<Evaluated> *group : {&readings, &weak}) {
        for (const Evaluated &one : *group) {
            const unsigned one_bits = format_bits(one.region.format);
            if (one_bits < 8 || one_bits == bits ||
                uint64_t{one.region.width} * one_bits != row_bits) {
                continue;
            }
            const double difference = lag_difference[one_bits / 8];
            if (difference < CLEARER_PERIOD * best_difference) {
                best = &one;
                best_difference = difference;
            }
        }
    }
    return best;
}

// How much the nibbles that meet across neighbouring bytes of a region differ, read in
// either order: the low nibble then the next byte's high one, and the high one then the next
// byte's low one.
struct NibbleSeams {
    double low_then_high, high_then_low;
};

NibbleSeams nibble_seams(const Scan &scan, const ScanRegion &region) {
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, scan.length);
    const uint64_t stride = sample_stride(region.length, BYTE_LAG_SAMPLES);
    uint64_t low_then_high = 0;
    uint64_t high_then_low = 0;
    for (uint64_t at = region.offset; at + 1 < end; at += stride) {
        const int here = scan.bytes[at];
        const int next = scan.bytes[at + 1];
        low_then_high += static_cast<unsigned>(std::abs((here & 15) - (next >> 4)));
        high_then_low += static_cast<unsigned>(std::abs((here >> 4) - (next & 15)));
    }
    return {static_cast<double>(low_then_high), static_cast<double>(high_then_low)};
}

// The nibble order of a 4-bit region: the two nibbles of one byte are neighbours either
// way, but those that meet across two bytes are neighbours in the right order only.
uint16_t nibble_order(const Scan &scan, const ScanRegion &region) {
    const NibbleSeams seams = nibble_seams(scan, region);
    if (seams.low_then_high < CLEARER_PERIOD * seams.high_then_low) {
        return 2;
    }
    if (seams.high_then_low < CLEARER_PERIOD * seams.low_then_high) {
        return 3;
    }
    return region.format;
}

// The coding cost of a region in its reading (coding_cost.h).
double inner_cost(const Scan &scan, const ScanRegion &region, uint64_t samples) {
    return inner_coding_cost(scan.bytes, scan.length, region, region.width, samples);
}

// The region read in another format over the same rows, from phase bytes further on.
ScanRegion in_format(const ScanRegion &region, uint16_t format, unsigned phase) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    ScanRegion other = region;
    other.format = format;
    other.width = static_cast<uint32_t>(row_bits / format_bits(format));
    // Fields of the new size line up with the old start bit only when it is a whole number of
    // them into its byte; otherwise the region starts at its first whole byte.
    const bool aligned = format_bits(format) < 8 && (7U - region.bit) % format_bits(format) == 0;
    if (!aligned && region.bit != 7 && other.length > 0) {
        ++other.offset;
        --other.length;
    }
    if (!aligned) {
        other.bit = 7;
    }
    other.offset += phase;
    other.length = other.length > phase ? other.length - phase : 0;
    other.rows = other.length * 8 / row_bits;
    return other;
}

// Whether the bytes of a region match those a pixel of the given size on (16 bits or more)
// better than those a byte nearer and a byte further: the channels of pixels of that size,
// each most like the same channel of the next pixel. The bytes of smaller pixels match less
// well the further apart they are.
bool shows_pixel_bytes(const Scan &scan, const ScanRegion &region, unsigned bits) {
    if (bits < 16 || bits % 8 != 0) {
        return false;
    }
    const unsigned lag = bits / 8;
    const double at = byte_lag_difference(scan, region, lag);
    return at < byte_lag_difference(scan, region, lag - 1) &&
           at < byte_lag_difference(scan, region, lag + 1);
}

// Of the chosen region's rows read in every format whose pixels divide them, at every phase
// of its pixels, the reading that codes the region's bytes in the fewest bits, with a toll on
// the size of its pixels: the true one predicts a picture's pixels best from their
// neighbours, in whatever size of pixel, where the likeness of neighbours alone favours small
// pixels in flat pictures and pixels of the wrong size in smooth ones. A reading in pixels
// whose size the bytes' own lags show pays no more toll than the region's own. True colour
// whose pixels are neighbouring gray levels (gray_neighbours.h) is no reading of the rows.
ScanRegion cheapest_same_rows(const Scan &scan, const ScanRegion &region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    // Every reading costed roughly first, then the cheapest few closely.
    std::vector<std::pair<double, ScanRegion>> rough{
        {inner_cost(scan, region, ROUGH_COST_SAMPLES), region}};
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        const unsigned bits = format_bits(format);
        if ((scan.options.format_mask & (1U << format)) == 0 || row_bits % bits != 0 ||
            row_bits / bits < scan.options.min_width || row_bits / bits > scan.options.max_width) {
            continue;
        }
        // The region's own format at its other phases too: the refinement may start a region a
        // few bytes off its first pixel.
        const unsigned phases = bits < 8 ? 1 : bits / 8;
        for (unsigned phase = format == region.format ? 1 : 0; phase < phases; ++phase) {
            const ScanRegion other = in_format(region, format, phase);
            if (other.rows >= scan.options.min_rows &&
                !holds_gray_neighbours(scan.bytes, scan.length, other)) {
                rough.emplace_back(inner_cost(scan, other, ROUGH_COST_SAMPLES), other);
            }
        }
    }
    double cheapest = rough.front().first;
    for (const auto &one : rough) {
        cheapest = std::min(cheapest, one.first);
    }
    ScanRegion best = region;
    double best_cost = 0;
    for (size_t k = 0; k < rough.size(); ++k) {
        if (k > 0 && rough[k].first > ROUGH_COST_SPREAD * cheapest) {
            continue;
        }
        const unsigned toll_bits =
            shows_pixel_bytes(scan, region, format_bits(rough[k].second.format))
                ? std::min(format_bits(region.format), format_bits(rough[k].second.format))
                : format_bits(rough[k].second.format);
        const double cost = inner_cost(scan, rough[k].second, COST_SAMPLES) *
                            (1 + PIXEL_SIZE_TOLL * std::log2(toll_bits));
        if (k == 0 || cost < best_cost) {
            best_cost = cost;
            best = rough[k].second;
        }
    }
    return best;
}

// An 8-bit region read in 24 or 32 bits when its bytes change in whole pixels of that size
// (pixel_edges.h) and code about as well so: a colour picture of plain areas and gray text
// codes about as well read a channel at a time, each channel predicted from the one before,
// but its edges fall where its pixels begin. Not when those pixels are neighbouring gray
// levels (gray_neighbours.h), whose gradients may fall in steps of the pixel's size.
bool as_changing_pixels(const Scan &scan, const ScanRegion &gray, ScanRegion &wide) {
    const uint64_t row_bits = uint64_t{gray.width} * format_bits(gray.format);
    if (format_bits(gray.format) != 8) {
        return false;
    }
    for (const uint16_t format : {uint16_t{7}, uint16_t{8}}) {
        unsigned phase = 0;
        if ((scan.options.format_mask & (1U << format)) == 0 ||
            row_bits % format_bits(format) != 0 ||
            !changes_in_pixels(scan.bytes, scan.length, gray, format_bits(format) / 8, phase)) {
            continue;
        }
        const ScanRegion other = in_format(gray, format, phase);
        if (other.rows >= scan.options.min_rows &&
            !holds_gray_neighbours_in_part(scan.bytes, scan.length, other, GRAY_NEIGHBOUR_PARTS) &&
            inner_cost(scan, other, COST_SAMPLES) <=
                PIXEL_EDGES_COST_SPREAD * inner_cost(scan, gray, COST_SAMPLES)) {
            wide = other;
            return true;
        }
    }
    return false;
}

// The region at a whole multiple of its width when that codes it in clearly fewer bits: a
// picture whose row holds a few alike parts side by side (a strip of tiles) lines up at the
// width of one part too, and the width finder leaves out the multiples of a width it ranks.
// The multiples whose rows match best are costed.
ScanRegion at_best_multiple(const Scan &scan, const ScanRegion &region) {
    const unsigned bits = format_bits(region.format);
    const uint64_t row_bits = uint64_t{region.width} * bits;
    const UnitStream stream = region_units(scan.bytes, scan.length, region);
    if (stream.count == 0) {
        return region;
    }
    const size_t row_units = row_bits / stream.unit_bits;
    std::vector<std::pair<double, uint32_t>> multiples;
    for (uint64_t k = 2; uint64_t{region.width} * k <= scan.options.max_width &&
                         k * row_units * scan.options.min_rows <= stream.count;
         ++k) {
        multiples.emplace_back(mean_unit_lag(stream, k * row_units, MULTIPLE_SAMPLES),
                               static_cast<uint32_t>(region.width * k));
    }
    if (multiples.empty()) {
        return region;
    }
    const size_t kept = std::min(multiples.size(), MULTIPLES_COSTED);
    std::partial_sort(multiples.begin(), multiples.begin() + static_cast<long>(kept),
                      multiples.end());
    // Roughly costed first, as the readings of other pixel sizes are.
    const double rough_own = inner_cost(scan, region, ROUGH_COST_SAMPLES);
    ScanRegion best = region;
    double best_rough = 0;
    for (size_t m = 0; m < kept; ++m) {
        ScanRegion wider = region;
        wider.width = multiples[m].second;
        const uint64_t wider_row_bits = uint64_t{wider.width} * bits;
        wider.rows = (region.length * 8 + wider_row_bits - 1) / wider_row_bits;
        const double rough = inner_cost(scan, wider, ROUGH_COST_SAMPLES);
        if (m == 0 || rough < best_rough) {
            best_rough = rough;
            best = wider;
        }
    }
    if (best_rough > ROUGH_COST_SPREAD * rough_own ||
        inner_cost(scan, best, COST_SAMPLES) >=
            MULTIPLE_GAIN * inner_cost(scan, region, COST_SAMPLES)) {
        return region;
    }
    return best;
}

// Bytes two regions share.
uint64_t shared_bytes(const ScanRegion &a, const ScanRegion &b) {
    const uint64_t begin = std::max(a.offset, b.offset);
    const uint64_t end = std::min(a.offset + a.length, b.offset + b.length);
    return end > begin ? end - begin : 0;
}

// The coding cost of a region with the toll on the size of its pixels.
double tolled_cost(const Scan &scan, const ScanRegion &region) {
    return inner_cost(scan, region, COST_SAMPLES) *
           (1 + PIXEL_SIZE_TOLL * std::log2(format_bits(region.format)));
}

// Of the chosen region and the other readings of the stretch over about the same bytes in rows
// of another length, the one that codes them in clearly the fewest bits: readings in pixels of
// another size are compared over the rows chosen only, but a picture whose rows end within a
// byte lines up nearly as well at a row a few pixels off in larger pixels, and its own rows
// then code it clearly better.
ScanRegion cheapest_other_rows(const Scan &scan, const std::vector<Evaluated> &readings,
                               const ScanRegion &chosen) {
    const uint64_t row_bits = uint64_t{chosen.width} * format_bits(chosen.format);
    ScanRegion best = chosen;
    double best_cost = tolled_cost(scan, chosen);
    for (const Evaluated &one : readings) {
        const ScanRegion &other = one.region;
        const uint64_t shared = shared_bytes(other, chosen);
        if (uint64_t{other.width} * format_bits(other.format) == row_bits ||
            static_cast<double>(shared) <
                SAME_BYTES_SHARE * static_cast<double>(std::max(other.length, chosen.length))) {
            continue;
        }
        const double cost = tolled_cost(scan, other);
        if (cost < OTHER_ROWS_GAIN * best_cost) {
            best = other;
            best_cost = cost;
        }
    }
    return best;
}

// A 1-bit region read in 2 bits over the same rows when its bits come in pairs (bit_pairs.h).
ScanRegion in_pixels_of_paired_bits(const Scan &scan, const ScanRegion &region) {
    if ((scan.options.format_mask & (1U << 1U)) == 0 || region.width % 2 != 0 ||
        region.width / 2 < scan.options.min_width ||
        !shows_bit_pairs(scan.bytes, scan.length, region)) {
        return region;
    }
    const ScanRegion pairs = in_format(region, 1, 0);
    return pairs.rows >= scan.options.min_rows ? pairs : region;
}

// The reading of a stretch. Readings whose pixels are about as like their left neighbours as
// the best one's are all plausible, and the one with the smallest pixels is right: data that
// is smooth in small pixels stays smooth read in larger ones, not the other way round. Of two
// readings in pixels of one size (the two 4-bit grays), the one whose pixels its left and
// upper neighbours predict better, and then the nibbles that meet across bytes settle the
// order. Among readings in whole bytes over the same rows, the bytes' own lags show the pixel
// size. Two exceptions: a gray picture stored in 24 or 32 bits reads as 8-bit gray at three or
// four times its width, since its channels are equal; and XRGB 1555 and RGB 565 differ only in
// the use of the top bit. Before those, the rows chosen are read in pixels of every size that
// divides them, and the reading that codes them in the fewest bits is theirs, then at half its
// width (half_width.h) and at the multiples of its width likewise, and another reading of the
// stretch in rows of another length takes their place when it codes them clearly better. An
// 8-bit gray reading whose bytes change in whole pixels of 24 or 32 bits is read in those too
// (pixel_edges.h).
ScanRegion best_reading(const Scan &scan, const std::vector<Evaluated> &evaluated,
                        const std::vector<Evaluated> &weak) {
    const std::vector<Evaluated> readings = best_width_per_format(evaluated);
    double smoothest = readings.front().refined.across;
    for (const Evaluated &one : readings) {
        smoothest = std::min(smoothest, one.refined.across);
    }
    const auto smallest_plausible = [&](bool one_bit) {
        const Evaluated *smallest = nullptr;
        for (const Evaluated &one : readings) {
            if (one.refined.across > PLAUSIBLE_SPREAD * smoothest ||
                (!one_bit && one.region.format == 0)) {
                continue;
            }
            const unsigned bits = format_bits(one.region.format);
            if (smallest == nullptr || bits < format_bits(smallest->region.format) ||
                (bits == format_bits(smallest->region.format) &&
                 one.refined.prediction < smallest->refined.prediction)) {
                smallest = &one;
            }
        }
        return smallest;
    };
    const Evaluated *chosen = smallest_plausible(true);
    if (chosen != nullptr && chosen->region.format == 0 && !in_runs_of_bits(scan, chosen->region)) {
        const Evaluated *wider = smallest_plausible(false);
        chosen = wider != nullptr ? wider : chosen;
    }
    if (chosen == nullptr) {
        chosen = &readings.front(); // only when the smoothness is not a number
    }
    Evaluated by_period = *by_byte_period(scan, *chosen, readings, weak);
    if (by_period.weak_rows) {
        // The rows that bore out the chosen reading, in the other pixels: a weak reading's
        // region may run on into the data beside the picture. Its pixels keep their phase.
        ScanRegion &region = by_period.region;
        const uint64_t end = chosen->region.offset + chosen->region.length;
        const uint64_t pixel_bytes = format_bits(region.format) / 8;
        const uint64_t phase =
            (region.offset % pixel_bytes + pixel_bytes - chosen->region.offset % pixel_bytes) %
            pixel_bytes;
        region.offset = chosen->region.offset + phase;
        region.length = end - region.offset;
        region.rows = region.length * 8 / (uint64_t{region.width} * format_bits(region.format));
    }
    by_period.region = cheapest_same_rows(scan, by_period.region);
    by_period.region = at_best_multiple(
        scan, at_half_width(scan.bytes, scan.length, by_period.region, scan.options));
    by_period.region = cheapest_other_rows(scan, readings, by_period.region);
    by_period.region = in_pixels_of_paired_bits(scan, by_period.region);
    chosen = &by_period;
    const uint16_t format = chosen->region.format;
    if (ScanRegion wide{}; format == 4 && as_gray_channels(scan, readings, chosen->region, wide)) {
        return wide;
    }
    if (ScanRegion wide{}; format == 4 && as_changing_pixels(scan, chosen->region, wide)) {
        return wide;
    }
    if (format == 2 || format == 3) {
        ScanRegion region = chosen->region;
        region.format = nibble_order(scan, region);
        return region;
    }
    if (format == 5 || format == 6) {
        return in_16bit_format(scan, chosen->region);
    }
    return chosen->region;
}

// Whether the rows of a region match one row on clearly better than unrelated pixels and
// better than a few pixels or bytes off (or only pixels, with whole_pixel_lags).
bool rows_are_strong(const Scan &scan, const ScanRegion &region, bool whole_pixel_lags) {
    const UnitStream stream = region_units(scan.bytes, scan.length, region);
    if (stream.count == 0) {
        return false;
    }
    const size_t row_units = uint64_t{region.width} * format_bits(region.format) / stream.unit_bits;
    RefinedRegion refined{0, stream.count, 0, 1, 1, 1};
    measure_region(stream, row_units, refined, whole_pixel_lags);
    return refined.score >= MIN_SCORE && refined.lag_contrast <= MAX_LAG_CONTRAST;
}

// The best of the readings of a stretch whose rows bear out, and of those whose rows bear
// out only weakly.
bool best_of_readings(const Scan &scan, const std::vector<Evaluated> &evaluated,
                      std::vector<Evaluated> weak, ScanRegion &best) {
    if (!evaluated.empty()) {
        best = best_reading(scan, evaluated, weak);
        return true;
    }
    if (weak.empty()) {
        return false;
    }
    // Rows that bear out a reading only weakly may be a picture in pixels of another size
    // (a screenshot in 24 bits read as 8-bit gray matches two bytes off nearly as well as a
    // row on): the reading that codes them best stands when its own rows are strong.
    for (Evaluated &one : weak) {
        one.weak_rows = false; // read as they are, not as the rows of a stronger reading
    }
    best = best_reading(scan, weak, {});
    // In true colour the lags a byte or two off the row's compare a channel with another of
    // the pixel below, and match about as well as the row's own wherever a pixel's channels
    // are alike: in a mostly gray picture, and in a screenshot of plain areas, whose pixels
    // that change are faintly tinted gradients and frames as often as gray ones. Only the lags
    // whole pixels off tell its rows. A table of rising numbers read so has smoothly rising
    // bytes too, and rows where its steps add up to a whole turn, but no plain areas.
    return rows_are_strong(scan, best, false) ||
           (has_alike_channels(scan, best) && rows_are_strong(scan, best, true));
}

// Whether the region is one of the readings followed, its edges those its own rows showed.
bool is_followed_reading(const ScanRegion &region, const std::vector<Evaluated> &evaluated,
                         const std::vector<Evaluated> &weak) {
    const auto same = [&](const Evaluated &one) {
        return one.region.format == region.format && one.region.width == region.width &&
               one.region.offset == region.offset && one.region.length == region.length;
    };
    return std::any_of(evaluated.begin(), evaluated.end(), same) ||
           std::any_of(weak.begin(), weak.end(), same);
}

// The best reading of a stretch, the width finder asked about the bytes from origin; when none
// bears out, those in pixels of 16 bits or more whose rows were weak, followed again within
// the blocks of noise beside the stretch. other_edges is set when the reading is none of those
// followed (reading_edges.h): its edges are another reading's.
bool read_stretch(const Scan &scan, const Stretch &stretch, size_t origin, ScanRegion &best,
                  bool &other_edges) {
    std::vector<Evaluated> evaluated;
    std::vector<Evaluated> weak;
    for (const WidthCandidate &candidate : width_candidates(scan, stretch, origin)) {
        Evaluated one{};
        if (try_candidate(scan, origin, stretch, candidate, one)) {
            (one.weak_rows ? weak : evaluated).push_back(one);
        }
    }
    if (best_of_readings(scan, evaluated, weak, best)) {
        other_edges = !is_followed_reading(best, evaluated, weak);
        return true;
    }
    std::vector<Evaluated> bounded;
    for (const Evaluated &one : weak) {
        Evaluated within{};
        if (within_noise(scan, origin, stretch, one, within)) {
            bounded.push_back(within);
        }
    }
    return best_of_readings(scan, bounded, {}, best);
}

// The first block wholly inside the region that reads as compressed or random data, or
// SIZE_MAX. Pixels of 16 bits or more are like their neighbours a pixel apart even in a busy
// picture, so a region across such a block has most likely run from one picture over the
// data after it (the refinement gains in plain areas at any width) into the next.
size_t noise_block_within(const Scan &scan, const ScanRegion &region) {
    if (format_bits(region.format) < NOISE_MIN_BITS) {
        return SIZE_MAX;
    }
    const size_t first = (region.offset + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES;
    const size_t last =
        std::min(scan.classes.size(), (region.offset + region.length) / SCAN_BLOCK_BYTES);
    for (size_t k = first; k < last; ++k) {
        if (scan.classes[k].noise) {
            return k;
        }
    }
    return SIZE_MAX;
}

// The regions found in a stretch: those of its readings, and those found only in the runs of
// blocks of formats that the rest of the stretch outvoted, which claim their bytes after all
// the others.
struct Found {
    std::vector<ScanRegion> regions;
    std::vector<ScanRegion> later;
};

void examine(const Scan &scan, const Stretch &stretch, unsigned splits_left, Found &found);

// Looks at the parts of the stretch either side of the run of noise blocks from block noise on
// their own; false when they hold no region. A part that is the stretch itself (the noise
// lies past its end) is not looked at again.
bool examine_around_noise(const Scan &scan, const Stretch &stretch, size_t noise,
                          unsigned splits_left, Found &found) {
    const size_t noise_begin = noise * SCAN_BLOCK_BYTES;
    size_t after = noise + 1;
    while (after < scan.classes.size() && scan.classes[after].noise) {
        ++after;
    }
    const size_t noise_end = std::min(scan.length, after * SCAN_BLOCK_BYTES);
    Found parts;
    const auto part = [&](size_t begin, size_t end) {
        Stretch one = part_of_stretch(scan.classes, begin, end);
        one.reach_begin = stretch.reach_begin;
        one.reach_end = stretch.reach_end;
        return one;
    };
    if (noise_begin > stretch.begin && noise_begin != stretch.end) {
        examine(scan, part(stretch.begin, noise_begin), splits_left, parts);
    }
    if (stretch.end > noise_end && noise_end != stretch.begin) {
        examine(scan, part(noise_end, stretch.end), splits_left, parts);
    }
    found.regions.insert(found.regions.end(), parts.regions.begin(), parts.regions.end());
    found.later.insert(found.later.end(), parts.later.begin(), parts.later.end());
    return !parts.regions.empty() || !parts.later.empty();
}

// The bytes of a region as a stretch to look at again, with no bound on its reach.
Stretch span_of(const ScanRegion &region) {
    Stretch span{};
    span.begin = region.offset;
    span.end = region.offset + region.length;
    return span;
}

// The region read at the row of a strip of nearly alike frames when its rows show one
// (alike_frames.h), found again at that width over the strip rows that show it, with its black
// margins: those are often rows enough of such a small strip, its frames drawn on black. As it
// is otherwise.
ScanRegion as_strip_of_alike_frames(const Scan &scan, const ScanRegion &region,
                                    const UnitStream &stream, size_t row_units) {
    const size_t min_runs = scan.options.min_rows / 2;
    // A region of a few frames' width: the frames stand out at their own, where each strip row
    // holds more of them (a strip row of two frames shows its rows by chance too often).
    uint32_t frame_width = region.width;
    FrameRows frames{1, 0, 0};
    for (uint32_t divisor = 1; divisor <= MAX_FRAMES_A_ROW && frames.parts < 2; ++divisor) {
        if (region.width % divisor != 0 || region.width / divisor < scan.options.min_width) {
            continue;
        }
        frame_width = region.width / divisor;
        frames = alike_frame_rows_by(stream, row_units / divisor,
                                     scan.options.max_width / frame_width, min_runs, divisor);
    }
    if (frames.parts < 2) {
        return region;
    }
    const uint64_t frame_row_bits = uint64_t{frame_width} * format_bits(region.format);
    const uint64_t strip_row_bits = frame_row_bits * frames.parts;
    const uint64_t first_bit =
        (region.offset + (region.bit != 7 ? 1 : 0)) * 8 + frames.first_unit * stream.unit_bits;
    Stretch span{};
    span.begin = first_bit / 8;
    span.end = std::min<uint64_t>(scan.length, (first_bit + frames.runs * strip_row_bits + 7) / 8);
    // Rows enough with the margins, checked below.
    ScanOptions options = scan.options;
    options.min_rows = min_runs;
    const Scan fewer_rows{scan.bytes, scan.length, options, scan.classes};
    const WidthCandidate candidate{region.format, static_cast<uint32_t>(frame_width * frames.parts),
                                   0};
    Evaluated wide{};
    const bool tried = try_candidate(fewer_rows, span.begin, span, candidate, wide);
    // Within half a row of the strip rows that show the frames and the one after them (whose
    // last frame has no row after it to differ from): a region of a frame's width may run on
    // over data beside the strip, which the strip's rows match too.
    ScanRegion showing = region;
    showing.offset = span.begin;
    showing.length = std::min<uint64_t>(scan.length, span.end + strip_row_bits / 8) - span.begin;
    const ScanRegion margined = with_whole_black_rows(
        scan.bytes, scan.length,
        within_rows_of(on_strip_rows(scan.bytes, scan.length,
                                     in_pixel_phase(wide.region, first_bit / 8), first_bit),
                       showing));
    if (!tried || wide.weak_rows || margined.rows < scan.options.min_rows ||
        !in_step_with_strip_rows(margined, first_bit, frame_row_bits)) {
        // A small strip's rows of a few bytes may bear out weakly, or for a few rows only, read
        // at its width, where its frames show all its rows of ink (frame_margins.h).
        ScanRegion shown{};
        const bool strip = strip_of_frames(scan.bytes, scan.length, region, frames.parts, first_bit,
                                           frames.runs, shown);
        if (strip && shown.rows >= scan.options.min_rows) {
            return shown;
        }
        // Read at one frame's width, its width is a frame's, not the picture's, whatever the
        // strip's edges: the region is not reported (a score of 0), its bytes left to no other
        // reading. Read at a few frames' width, its rows hold whole frames, as a picture's rows
        // do that only by chance show frames (a screenshot's pairs of alike rows): it stands.
        if (frame_width != region.width) {
            return region;
        }
        ScanRegion frame = region;
        frame.score = 0;
        return frame;
    }
    return margined;
}

// The region read at the row of the strip of tiles or frames it belongs to, when its rows show
// one (strip_width.h, alike_frames.h), its edges found again at that width; as it is otherwise.
ScanRegion as_strip(const Scan &scan, const ScanRegion &region) {
    const UnitStream stream = region_units(scan.bytes, scan.length, region);
    if (stream.count == 0) {
        return region;
    }
    const size_t row_units = uint64_t{region.width} * format_bits(region.format) / stream.unit_bits;
    size_t parts = strip_parts(stream, row_units, scan.options.max_width / region.width,
                               scan.options.min_rows);
    // A piece of a strip (the first pass may split one where a few of its blocks read rough)
    // shows the strip's rows with fewer rows of its own.
    const bool piece = parts < 2;
    if (piece) {
        parts = strip_parts(stream, row_units, scan.options.max_width / region.width,
                            scan.options.min_rows / 2);
    }
    if (parts < 2) {
        return as_strip_of_alike_frames(scan, region, stream, row_units);
    }
    const WidthCandidate candidate{region.format, static_cast<uint32_t>(region.width * parts), 0};
    Evaluated wide{};
    if (!try_candidate(scan, region.offset, span_of(region), candidate, wide) || wide.weak_rows) {
        // The strip's long rows may run on from its bytes over the data beside it, whose
        // plain areas and zeros match a row on too, and read weak: they are followed again
        // within a strip row of the region.
        Stretch within = span_of(region);
        const uint64_t row_bytes = uint64_t{candidate.width} * format_bits(region.format) / 8;
        within.reach_begin = region.offset - std::min<uint64_t>(region.offset, row_bytes);
        within.reach_end = region.offset + region.length + row_bytes;
        if (!try_candidate(scan, region.offset, within, candidate, wide) || wide.weak_rows) {
            return region;
        }
    }
    if (piece) {
        // The strip's rows are found from a piece of it, not cut to the piece's: only the rows
        // of noise either end (the data beside it, taken in at the long rows' edges) are not.
        const ScanRegion strip = without_noise_rows(scan.classes, wide.region);
        return strip.rows >= scan.options.min_rows ? strip : region;
    }
    // Rows enough within the tiles' rows too.
    const ScanRegion strip = within_tile_rows(scan.bytes, wide.region, region);
    return strip.rows >= scan.options.min_rows ? strip : region;
}

// The region at the width the width finder ranks first on its own bytes (own_width.h), when
// that width bears out; as it is otherwise.
ScanRegion at_own_width(const Scan &scan, const ScanRegion &region) {
    uint32_t width = 0;
    if (!other_own_width(scan.bytes, scan.length, region, scan.options, width)) {
        return region;
    }
    const WidthCandidate candidate{region.format, width, 0};
    Evaluated own{};
    if (!try_candidate(scan, region.offset, span_of(region), candidate, own)) {
        return region;
    }
    if (own.weak_rows && !codes_better(scan.bytes, own.region, region.width)) {
        return region;
    }
    return own.region;
}

// Looks at a part of a stretch beside a region found in it, splits_left the splits left to
// the part. A short part is read once, and only an icon found there is kept: an icon in
// pixels of a byte or more, a few hundred of them, fits whole beside a picture in the
// stretch that the first pass made of both, where what else such a part reads as is most
// often the edge of the picture or the data beside it, read at a width of its own.
void examine_remainder(const Scan &scan, const Stretch &part, unsigned splits_left, Found &found) {
    if (part.end - part.begin > MIN_REMAINDER_BYTES) {
        examine(scan, part, splits_left, found);
        return;
    }
    Found parts;
    examine(scan, part, 0, parts);
    std::copy_if(parts.regions.begin(), parts.regions.end(), std::back_inserter(found.regions),
                 [](const ScanRegion &region) {
                     return is_icon_shaped(region.format, region.width, region.rows);
                 });
}

// A stretch that reads as nothing may hold small pictures beside data that outvotes them: its
// runs of blocks of the formats it was not read in are looked at on their own
// (minor_runs.h). What they hold claims its bytes after all else, and needs the score of a
// small picture, since a piece of a picture beside data reads as one often enough.
void examine_minor_runs(const Scan &scan, const Stretch &stretch, Found &found) {
    Found parts;
    for (const BlockRun &run :
         minor_runs(scan.classes, stretch, FORMAT_SHARE, MAX_MINOR_STRETCH_BYTES)) {
        Stretch part = part_of_stretch(scan.classes, run.begin, run.end);
        part.reach_begin = stretch.reach_begin;
        part.reach_end = stretch.reach_end;
        examine(scan, part, 0, parts);
    }
    for (const ScanRegion &region : parts.regions) {
        if (region.score >= MIN_MINOR_SCORE) {
            found.later.push_back(region);
        }
    }
}

// The region read in another reading's edges with those its own rows show over the stretch,
// when they lie near them (reading_edges.h).
ScanRegion with_own_edges(const Scan &scan, const Stretch &stretch, const ScanRegion &region) {
    if (!may_find_edges_again(region.format)) {
        return region;
    }
    Evaluated own{};
    const WidthCandidate candidate{region.format, region.width, 0};
    if (!try_candidate(scan, region.offset, stretch, candidate, own) || own.weak_rows) {
        return region;
    }
    return with_edges_found_again(region, own.region);
}

// The region followed again on one side of a run of foreign blocks in it, which it may not
// cross, when the bytes on the other side, read on their own, hold a picture of another reading
// (joined_pictures.h); false otherwise. The side nearer an end of the region is looked at
// first: the data between two pictures is most often a small one's neighbour.
bool cut_at_run(const Scan &scan, const Stretch &stretch, const ScanRegion &region,
                const ByteSpan &run, bool other_after, ScanRegion &kept) {
    const size_t end = region.offset + region.length;
    if (!side_reads_worse(scan.bytes, scan.length, region,
                          other_after ? ByteSpan{run.end, end}
                                      : ByteSpan{region.offset, run.begin})) {
        return false;
    }
    Stretch side = other_after ? part_of_stretch(scan.classes, run.begin, end)
                               : part_of_stretch(scan.classes, region.offset, run.end);
    side.reach_begin = other_after ? run.begin : stretch.reach_begin;
    side.reach_end = other_after ? stretch.reach_end : run.end;
    ScanRegion other{};
    bool other_edges = false;
    if (!read_stretch(scan, side, window_origin(scan, side), other, other_edges) ||
        !clear_of_run(other, run, other_after) ||
        !reads_apart(scan.bytes, scan.length, region, other, scan.options.min_rows)) {
        return false;
    }
    Stretch own = other_after ? part_of_stretch(scan.classes, region.offset, run.begin)
                              : part_of_stretch(scan.classes, run.end, end);
    own.reach_begin = other_after ? stretch.reach_begin : run.end;
    own.reach_end = other_after ? run.begin : stretch.reach_end;
    Evaluated followed{};
    if (!try_candidate(scan, window_origin(scan, own), own,
                       WidthCandidate{region.format, region.width, 0}, followed) ||
        followed.weak_rows) {
        return false;
    }
    // Which 16-bit format, the region's own bytes tell again without the other picture's.
    kept =
        is_16bit(followed.region.format) ? in_16bit_format(scan, followed.region) : followed.region;
    return true;
}

// The region cut at the first run of foreign blocks in it at which it reads as two pictures
// (cut_at_run); the region itself when there is none. The bytes past the run are the
// stretch's rest, looked at again after the region.
ScanRegion cut_at_first_run(const Scan &scan, const Stretch &stretch, const ScanRegion &region) {
    const size_t end = region.offset + region.length;
    for (const ByteSpan &run : foreign_block_runs(scan.classes, region, MAX_JOIN_GAPS)) {
        const bool nearer_end = run.begin - region.offset >= end - run.end;
        for (const bool other_after : {nearer_end, !nearer_end}) {
            ScanRegion kept{};
            if (cut_at_run(scan, stretch, region, run, other_after, kept)) {
                return kept;
            }
        }
    }
    return region;
}

// cut_at_first_run, once for each region and reach of a scan.
ScanRegion without_joined_picture(const Scan &scan, const Stretch &stretch,
                                  const ScanRegion &region) {
    if (scan.join_looks == nullptr) {
        return cut_at_first_run(scan, stretch, region);
    }
    const JoinLooks::Key key = join_look_key(region, stretch.reach_begin, stretch.reach_end);
    ScanRegion outcome{};
    if (!recall_join_look(*scan.join_looks, key, outcome)) {
        outcome = cut_at_first_run(scan, stretch, region);
        remember_join_look(*scan.join_looks, key, outcome);
    }
    return outcome;
}

void examine(const Scan &scan, const Stretch &stretch, unsigned splits_left, Found &found) {
    const size_t origin = window_origin(scan, stretch);
    if (stretch.end <= origin) {
        return;
    }
    ScanRegion best{};
    bool other_edges = false;
    if (!read_stretch(scan, stretch, origin, best, other_edges)) {
        if (splits_left > 0) {
            examine_minor_runs(scan, stretch, found);
        }
        return;
    }
    const ScanRegion read = best;
    best = at_own_width(scan, as_strip(scan, best));
    if (const size_t noise = noise_block_within(scan, best);
        noise != SIZE_MAX && splits_left > 0 &&
        examine_around_noise(scan, stretch, noise, splits_left - 1, found)) {
        return;
    }
    // The parts beside the region are those beside the edges it was read with: the rows
    // followed again may reach a little into them.
    const bool as_read = best.format == read.format && best.width == read.width &&
                         best.offset == read.offset && best.length == read.length;
    if (other_edges && as_read) {
        best = with_own_edges(scan, stretch, best);
    }
    if (splits_left > 0) {
        best = without_joined_picture(scan, stretch, best);
    }
    found.regions.push_back(best);
    if (splits_left == 0) {
        return;
    }
    // Beside the region there may be more pictures of the same stretch, in formats of their
    // own: the formats to try there are those of the first pass's blocks there.
    // Their regions stay out of the one found: the rows of another reading may match on across
    // its bytes and the plain or zero ones beside it (a reading in pixels of a few bytes, at a
    // width that divides the picture's rows, matches its pixels a few places on).
    const size_t region_end = best.offset + best.length;
    if (best.offset > stretch.begin + MIN_ICON_REMAINDER_BYTES) {
        Stretch before = part_of_stretch(scan.classes, stretch.begin, best.offset);
        before.reach_begin = stretch.reach_begin;
        before.reach_end = best.offset;
        examine_remainder(scan, before, splits_left - 1, found);
    }
    if (stretch.end > region_end + MIN_ICON_REMAINDER_BYTES) {
        Stretch after = part_of_stretch(scan.classes, region_end, stretch.end);
        after.reach_begin = region_end;
        after.reach_end = stretch.reach_end;
        examine_remainder(scan, after, splits_left - 1, found);
    }
}

// Whether a region's rows, read as they are, are a texture's (textures.h).
bool is_texture(const Scan &scan, const ScanRegion &region) {
    const UnitStream stream = region_units(scan.bytes, scan.length, region);
    if (stream.count == 0) {
        return false;
    }
    const size_t row_units = uint64_t{region.width} * format_bits(region.format) / stream.unit_bits;
    RefinedRegion refined{0, std::min<size_t>(stream.count, region.rows * row_units), 0, 1, 1, 1};
    measure_region(stream, row_units, refined);
    return texture_rows_hold(stream, row_units, refined);
}

// The region at the width a pixel off its own when its texture repeats exactly so
// (texture_row_units): the reading chosen may be another than the one whose width was
// checked so (24-bit colour read as gray bytes, three of them a pixel).
ScanRegion at_texture_period(const Scan &scan, ScanRegion region) {
    const UnitStream stream = region_units(scan.bytes, scan.length, region);
    const unsigned bits = format_bits(region.format);
    const size_t row_units = uint64_t{region.width} * bits / stream.unit_bits;
    const RefinedRegion whole{0, std::min<size_t>(stream.count, region.rows * row_units), 0, 1, 1,
                              1};
    if (stream.count == 0 || whole.unit_count == 0) {
        return region;
    }
    const size_t width = texture_row_units(stream, row_units, whole) * stream.unit_bits / bits;
    if (width != region.width) {
        const uint64_t row_bits = uint64_t{width} * bits;
        region.width = static_cast<uint32_t>(width);
        region.rows = (region.length * 8) / row_bits;
        region.length = std::min<uint64_t>(region.length, (region.rows * row_bits + 7) / 8 +
                                                              (region.bit != 7 ? 1 : 0));
    }
    return region;
}

// Whether the rows of a candidate over the whole run, measured as they are, beat the lags
// beside them as a texture's do: a quick look that spares the refinement most runs of data
// (tables, machine code), whose rows at the width the width finder ranks first match no better.
bool run_may_be_texture(const Scan &scan, size_t origin, const Stretch &run,
                        const WidthCandidate &candidate) {
    const UnitStream stream = unit_stream(scan.bytes + origin, run.end - origin, candidate.format);
    const size_t row_units =
        size_t{candidate.width} * format_bits(candidate.format) / stream.unit_bits;
    if (stream.count < 2 * row_units) {
        return false;
    }
    RefinedRegion whole{0, stream.count - stream.count % row_units, 0, 1, 1, 1};
    measure_region(stream, row_units, whole);
    return whole.lag_contrast <= MAX_TEXTURE_CONTRAST;
}

// The texture in a run of loosely smooth blocks that no region was found in, if any: its
// readings those whose rows hold as a texture's, the best of them chosen as a stretch's is,
// and that one's rows holding too; rows that match as well as a picture's are not a
// texture's (a table of records lines up in rows as well, its fields unlike their neighbours).
void examine_texture(const Scan &scan, const Stretch &run, std::vector<ScanRegion> &found) {
    const size_t origin = window_origin(scan, run);
    if (run.end <= origin) {
        return;
    }
    std::vector<Evaluated> evaluated;
    for (const WidthCandidate &candidate : width_candidates(scan, run, origin)) {
        Evaluated one{};
        if (run_may_be_texture(scan, origin, run, candidate) &&
            try_candidate(scan, origin, run, candidate, one, true)) {
            one.weak_rows = false;
            evaluated.push_back(one);
        }
    }
    if (evaluated.empty()) {
        return;
    }
    const ScanRegion best = at_texture_period(scan, best_reading(scan, evaluated, {}));
    if (best.rows >= scan.options.min_rows && best.score < MAX_TEXTURE_SCORE &&
        is_texture(scan, best)) {
        found.push_back(best);
    }
}

// Regions in the order in which they claim their bytes, each marked when it is what was left
// of another.
struct Claim {
    ScanRegion region;
    bool is_rest;
};

// Queues what is left of a region that better ones kept claimed more of than its edge rows
// (region_rest.h), found again in the bytes they leave it, to claim them at its own score;
// once, not again for what is left of that.
void queue_rest(const Scan &scan, const std::map<uint64_t, ScanRegion> &kept, size_t at,
                std::vector<Claim> &claims) {
    ScanRegion rest{};
    if (claims[at].is_rest || !rest_of_region(kept, scan.bytes, scan.length, scan.options.min_rows,
                                              MIN_SCORE, claims[at].region, rest)) {
        return;
    }
    // Its words told apart again on its own bytes, without those of its neighbour.
    if (is_16bit(rest.format)) {
        rest = in_16bit_format(scan, rest);
    }
    size_t place = at + 1;
    while (place < claims.size() && claims[place].region.score >= rest.score) {
        ++place;
    }
    claims.insert(claims.begin() + static_cast<std::ptrdiff_t>(place), Claim{rest, true});
}

// Keeps the best-scoring of regions that overlap (a whole picture before a slightly better
// piece of it), those of later after all of regions, and returns the rest in file order; a region
// that overlaps better ones only by a few of its rows keeps the rest, and one that they overlap by
// more keeps what is left to it when that bears out on its own.
std::vector<ScanRegion> without_overlaps(const Scan &scan, std::vector<ScanRegion> regions,
                                         std::vector<ScanRegion> later) {
    const uint32_t min_rows = scan.options.min_rows;
    std::map<uint64_t, ScanRegion> kept; // by offset
    std::vector<Claim> claims;
    for (std::vector<ScanRegion> *group : {&regions, &later}) {
        for (const ScanRegion &region : in_claim_order(std::move(*group), min_rows)) {
            claims.push_back({region, false});
        }
    }
    for (size_t at = 0; at < claims.size(); ++at) {
        ScanRegion region = claims[at].region;
        if (clear_of(kept, region) || cut_clear_of(kept, min_rows, region) ||
            split_with(kept, scan.bytes, scan.length, min_rows, region)) {
            kept.emplace(region.offset, region);
        } else {
            queue_rest(scan, kept, at, claims);
        }
    }
    std::vector<ScanRegion> ordered;
    ordered.reserve(kept.size());
    for (const auto &entry : kept) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

// Whether the bytes [begin, end) are nearly all zeros.
bool mostly_zeros(const Scan &scan, uint64_t begin, uint64_t end) {
    uint64_t zeros = 0;
    for (uint64_t at = begin; at < end; ++at) {
        zeros += scan.bytes[at] == 0 ? 1 : 0;
    }
    return zeros * 10 >= (end - begin) * 9;
}

// Regions in file order with the two parts of a picture that a black band splits made one: two
// regions of one format and width with nothing but zeros between them, a few rows at most (a
// sprite sheet's empty row between its rows of sprites).
std::vector<ScanRegion> with_bands_bridged(const Scan &scan,
                                           const std::vector<ScanRegion> &regions) {
    std::vector<ScanRegion> bridged;
    for (const ScanRegion &region : regions) {
        if (!bridged.empty()) {
            ScanRegion &last = bridged.back();
            const uint64_t last_end = last.offset + last.length;
            const uint64_t row_bits = uint64_t{last.width} * format_bits(last.format);
            const uint64_t row_bytes = (row_bits + 7) / 8;
            if (region.format == last.format && region.width == last.width &&
                region.offset >= last_end &&
                region.offset - last_end <= MAX_BAND_ROWS * row_bytes &&
                mostly_zeros(scan, last_end, region.offset)) {
                const uint64_t end = region.offset + region.length;
                last.score = (last.score * static_cast<double>(last.length) +
                              region.score * static_cast<double>(region.length)) /
                             static_cast<double>(last.length + region.length);
                last.length = end - last.offset;
                last.rows = (last.length * 8 + row_bits - 1) / row_bits;
                continue;
            }
        }
        bridged.push_back(region);
    }
    return bridged;
}

// The regions with the textures found in the runs beside them, the longest first where two
// runs found one texture (a texture's run of loose blocks may break where a few of its blocks
// read as noise, and the texture of each piece reaches across the others); none overlaps a
// region, nor another texture.
std::vector<ScanRegion> with_textures(std::vector<ScanRegion> regions,
                                      const std::vector<std::vector<ScanRegion>> &textures) {
    std::vector<ScanRegion> found;
    for (const std::vector<ScanRegion> &found_in_run : textures) {
        found.insert(found.end(), found_in_run.begin(), found_in_run.end());
    }
    std::sort(found.begin(), found.end(), [](const ScanRegion &a, const ScanRegion &b) {
        return a.length != b.length ? a.length > b.length : a.offset < b.offset;
    });
    for (const ScanRegion &texture : found) {
        if (std::none_of(regions.begin(), regions.end(), [&](const ScanRegion &other) {
                return regions_overlap(texture, other);
            })) {
            regions.push_back(texture);
        }
    }
    return regions;
}

// Whether a region of the scan is reported: its score is at least least, and a 1-bit one's
// bytes are runs of bits.
bool is_reported(const Scan &scan, const ScanRegion &region, double least) {
    return region.score >= least &&
           (region.format != 0 ||
            may_be_one_bit_picture(scan.bytes + region.offset, region.length));
}

// The small pictures in pixels narrower than a byte between the regions reported, in the
// stretches too short for the first pass's blocks: an icon of a few hundred bytes.
std::vector<ScanRegion> small_pictures_between(const Scan &scan,
                                               const std::vector<ScanRegion> &reported,
                                               unsigned threads) {
    const std::vector<Stretch> small = small_stretches(scan.bytes, scan.length, scan.classes,
                                                       reported, scan.options.format_mask, threads);
    Scan small_scan = scan;
    small_scan.min_row_bytes = SMALL_MIN_ROW_BYTES;
    small_scan.min_score = SMALL_MIN_SCORE;
    small_scan.width_divisors = SMALL_WIDTH_DIVISORS;
    std::vector<std::vector<ScanRegion>> found(small.size());
    run_parallel(small.size(), threads, [&](size_t i) {
        for (const size_t reach : SMALL_REACH_BYTES) {
            const Stretch stretch = within_reach(small[i], reach);
            Found parts; // none found later: a small stretch is not split
            examine(small_scan, stretch, 0, parts);
            for (ScanRegion region :
                 small_regions_kept(scan.bytes, scan.length, parts.regions, scan.options)) {
                region = with_pieces_joined(scan.bytes, scan.length, region);
                with_black_rows(scan.bytes, scan.length, stretch, region);
                ScanRegion strip{};
                if (!stands_as_small_picture(scan.bytes, scan.length, region, stretch) &&
                    strip_of_copied_frames(scan.bytes, scan.length, region, strip)) {
                    region = strip;
                }
                if (is_reported(scan, region, SMALL_MIN_SCORE) &&
                    stands_as_small_picture(scan.bytes, scan.length, region, stretch)) {
                    found[i].push_back(region);
                }
            }
            // Looked at further only when something was found that reaches past the stretch.
            if (!found[i].empty() || parts.regions.empty()) {
                break;
            }
        }
    });
    std::vector<ScanRegion> all;
    for (const std::vector<ScanRegion> &regions : found) {
        all.insert(all.end(), regions.begin(), regions.end());
    }
    return all;
}

// Whether the region is one the options ask for: in one of their formats, of their rows at
// least, at a width within their range. The looks that read a region again in a reading of its
// own (a strip's width, a texture's a pixel off, an icon's, gray bytes as true colour) do not
// all stay within them.
bool asked_for(const ScanRegion &region, const ScanOptions &options) {
    return (options.format_mask & (1U << region.format)) != 0 && region.rows >= options.min_rows &&
           region.width >= options.min_width && region.width <= options.max_width;
}

// An icon found by its backdrop with a row more at either end when without them it is a row or
// two short of the rows asked for: its corners may keep its first and last rows out of the
// backdrop's run. In whole-byte rows, within the bytes, clear of the regions (sorted by offset)
// beside it; the icon as it is otherwise.
ScanRegion with_corner_rows(const Scan &scan, const std::vector<ScanRegion> &regions,
                            ScanRegion icon) {
    const uint64_t row_bits = uint64_t{icon.width} * format_bits(icon.format);
    if (icon.rows >= scan.options.min_rows || icon.rows + 2 < scan.options.min_rows ||
        row_bits % 8 != 0 || icon.bit != 7) {
        return icon;
    }
    const uint64_t row_bytes = row_bits / 8;
    ScanRegion grown = icon;
    grown.offset = icon.offset - std::min(icon.offset, row_bytes);
    grown.rows = icon.rows + 2;
    grown.length = grown.rows * row_bytes;
    if (icon.offset < row_bytes || grown.offset + grown.length > scan.length) {
        return icon;
    }
    const bool clear = std::none_of(regions.begin(), regions.end(), [&](const ScanRegion &other) {
        return regions_overlap(grown, other);
    });
    return clear ? grown : icon;
}

// The icons on a plain backdrop that no reading found, looked for where no region was.
std::vector<ScanRegion> with_backdrop_icons(const Scan &scan, std::vector<ScanRegion> regions,
                                            unsigned threads) {
    std::sort(regions.begin(), regions.end(),
              [](const ScanRegion &a, const ScanRegion &b) { return a.offset < b.offset; });
    const std::vector<ByteSpan> windows = backdrop_windows(scan.length, regions);
    std::vector<std::vector<ScanRegion>> found(windows.size());
    run_parallel(windows.size(), threads, [&](size_t i) {
        found[i] = backdrop_icons_in(scan.bytes, windows[i], scan.options.format_mask);
    });
    std::vector<ScanRegion> icons;
    for (const std::vector<ScanRegion> &one : found) {
        icons.insert(icons.end(), one.begin(), one.end());
    }
    icons = without_repeats(std::move(icons));
    for (ScanRegion &icon : icons) {
        icon = with_corner_rows(scan, regions, icon);
    }
    regions.insert(regions.end(), icons.begin(), icons.end());
    return regions;
}

} // namespace

std::vector<ScanRegion> scan_bytes(const uint8_t *bytes, size_t length, const ScanOptions &options,
                                   ScanProgress *progress) {
    const unsigned threads =
        options.threads > 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
    const std::vector<BlockClass> classes = first_pass(bytes, length, options.format_mask, threads);
    std::vector<Stretch> stretches = find_stretches(classes, length);
    if (progress != nullptr) {
        uint64_t in_stretches = 0;
        for (const Stretch &stretch : stretches) {
            in_stretches += stretch.end - stretch.begin;
        }
        progress->bytes_scanned += length - in_stretches;
    }
    // The longest first, so that no thread is left with a long one at the end.
    std::sort(stretches.begin(), stretches.end(),
              [](const Stretch &a, const Stretch &b) { return a.end - a.begin > b.end - b.begin; });
    JoinLooks join_looks;
    Scan scan{bytes, length, options, classes};
    scan.join_looks = &join_looks;
    std::vector<Found> found(stretches.size());
    run_parallel(stretches.size(), threads, [&](size_t i) {
        examine(scan, stretches[i], MAX_SPLITS, found[i]);
        for (std::vector<ScanRegion> *regions : {&found[i].regions, &found[i].later}) {
            *regions = without_false_regions(bytes, length, *regions, options);
            for (ScanRegion &region : *regions) {
                region = at_zero_gap_ends(
                    bytes, length,
                    with_icon_margins(
                        bytes, length,
                        with_texture_border(bytes, length,
                                            with_pieces_joined(bytes, length, region))));
            }
        }
        if (progress != nullptr) {
            progress->bytes_scanned += stretches[i].end - stretches[i].begin;
            progress->regions_found += found[i].regions.size() + found[i].later.size();
        }
    });
    std::vector<ScanRegion> all;
    std::vector<ScanRegion> later;
    for (const Found &one : found) {
        for (const auto &[regions, into] : {std::pair{&one.regions, &all}, {&one.later, &later}}) {
            for (const ScanRegion &region : *regions) {
                if (is_reported(scan, region, least_score(region, MIN_SCORE))) {
                    into->push_back(region);
                }
            }
        }
    }
    // Small pictures are looked for clear of both, so that they never take the bytes of a
    // region found in a stretch's runs of outvoted blocks.
    std::vector<ScanRegion> found_so_far = all;
    found_so_far.insert(found_so_far.end(), later.begin(), later.end());
    const std::vector<ScanRegion> small = small_pictures_between(scan, found_so_far, threads);
    all.insert(all.end(), small.begin(), small.end());
    all = with_wholes_ranked(bytes, length, std::move(all), options.min_rows, MIN_SCORE);
    std::vector<ScanRegion> regions = with_whole_black_rows(
        bytes, length,
        with_bands_bridged(
            scan, without_overlaps(scan, without_strip_pieces(bytes, all, options.min_rows),
                                   without_strip_pieces(bytes, later, options.min_rows))));
    // Where no region was found, the runs of loosely smooth blocks may hold a texture; each
    // reaches to the regions beside it at most, so that none overlaps another.
    const std::vector<Stretch> runs = texture_runs(classes, length, regions);
    std::vector<std::vector<ScanRegion>> textures(runs.size());
    run_parallel(runs.size(), threads,
                 [&](size_t i) { examine_texture(scan, runs[i], textures[i]); });
    regions = with_textures(std::move(regions), textures);
    regions = with_backdrop_icons(scan, std::move(regions), threads);
    std::erase_if(regions, [&](const ScanRegion &region) { return !asked_for(region, options); });
    std::sort(regions.begin(), regions.end(),
              [](const ScanRegion &a, const ScanRegion &b) { return a.offset < b.offset; });
    return regions;
}
