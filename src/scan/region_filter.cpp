#include "scan/region_filter.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/bit_pairs.h"
#include "scan/coding_cost.h"
#include "scan/near_width.h"
#include "scan/number_fields.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/short_words.h"
#include "widths/width_finder.h"

namespace {

// Pixels the likeness of left neighbours looks at, at most (every so many of a large region).
constexpr size_t ACROSS_SAMPLES = 1 << 16;
// A region whose pixels differ from their left neighbours by more than this share of what
// pixels drawn apart differ by is data in rows, not a picture: a table of records or machine
// code, whose fields line up from one record to the next but not along one. A 1-bit picture
// is runs of bits, so that the share is lower there; a texture's pixels of more levels may
// vary at every step.
constexpr double MAX_ACROSS_ONE_BIT = 0.45;
constexpr double MAX_ACROSS = 0.75;
// A region of this many times more rows than pixels a row is looked at again: the plain areas
// of a screenshot match one row on at nearly any width, and a narrow reading of them may run
// across a picture or two. The width finder is asked about its bytes (at most so many of
// them), and the region is left out when one of the readings it ranks codes them in fewer
// bits in rows longer than the region's.
constexpr uint64_t TALL_ROWS_PER_PIXEL = 16;
constexpr size_t TALL_WINDOW_BYTES = 1 << 20;
constexpr size_t TALL_CANDIDATES = 4;
constexpr uint64_t TALL_COST_SAMPLES = 1 << 15;
// A region in 2 or 4 bits is read in pixels of half the size at twice the width when those are
// more like their left neighbours by this factor: a flat screenshot in small pixels codes
// about as well read in larger ones, which join two neighbours into one value, but the
// larger pixels step more roughly. A picture's own pixels read in halves alternate between
// the high and the low bits of each, and are rougher. Not in 1 bit when the bits come in pairs
// (bit_pairs.h): a drawing in 2 bits of its darkest and lightest levels reads smoothly in 1 bit.
constexpr double SMOOTHER_HALVES = 0.85;
// A region that holds this many rows in a row, and this many bytes, each of which matches the
// row after it hardly better than unrelated pixels do (by more than this share of what they
// differ by, not being zeros) is two things joined across data between them: a screenshot's
// plain rows match one row on at any width, and carry a reading across data into the picture
// after it. The parts either side stand on their own when they have rows enough and their own
// rows match well enough.
constexpr double UNMATCHED_SHARE = 0.9;
constexpr uint64_t MIN_UNMATCHED_ROWS = 8;
constexpr uint64_t MIN_UNMATCHED_BYTES = 1024;
constexpr size_t ROW_SAMPLES = 256;
constexpr double MIN_PART_SCORE = 0.4;
// A run of a table of small numbers this long splits a region (short_words.h), and a part
// that stands in the region's reading is read again in rows of another length that code it
// in this share of the bits or fewer: the other picture's reading codes a picture in a
// fraction of the bits the region's does, where data beside the table codes alike in many.
constexpr uint64_t MIN_SHORT_WORD_BYTES = 512;
constexpr double REREAD_GAIN = 0.5;
// Only a part that reads this much worse than the whole region in its reading is read again:
// the reading that ran on across a table is the other side's, and fits this side's rows
// less well; a part of a picture split at a table in it reads about as well as the whole.
// (Asking the width finder about every part costs a texture's many parts dearly.)
constexpr double REREAD_SCORE_DROP = 0.1;
// An 8-bit gray region whose bytes match the byte three or four on clearly better than the
// next one (by this factor) holds the channels of true-colour pixels; bytes looked at, at most.
constexpr double CLEARER_PIXEL_LAG = 0.8;
constexpr size_t LAG_SAMPLES = 1 << 14;

// Whether the row from unit first matches the row after it hardly better than unrelated units
// (of mean difference unrelated) do, and is not all zeros.
bool row_unmatched(const UnitStream &stream, size_t first, size_t row_units, double unrelated) {
    const size_t stride = std::max<size_t>(1, row_units / ROW_SAMPLES);
    uint64_t total = 0;
    uint64_t count = 0;
    bool zeros = true;
    for (size_t i = first; i < first + row_units; i += stride, ++count) {
        total += unit_distance(stream, i, i + row_units);
        zeros = zeros && unit_is_zero(stream, i);
    }
    return !zeros &&
           static_cast<double>(total) > UNMATCHED_SHARE * unrelated * static_cast<double>(count);
}

// The score of a region as the scan measures it: how much closer a unit is to the one a row
// on than unrelated units are.
double score_of(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const UnitStream stream = region_units(bytes, length, region);
    const size_t row_units = uint64_t{region.width} * format_bits(region.format) / stream.unit_bits;
    RefinedRegion refined{0, stream.count, 0, 1, 1, 1};
    measure_region(stream, row_units, refined);
    return refined.score;
}

// Mean difference of the region's bytes from the byte lag further on.
double byte_lag_difference(const uint8_t *bytes, size_t length, const ScanRegion &region,
                           unsigned lag) {
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    const uint64_t stride = sample_stride(region.length, LAG_SAMPLES);
    uint64_t total = 0;
    uint64_t count = 0;
    for (uint64_t at = region.offset; at + lag < end; at += stride, ++count) {
        total += static_cast<unsigned>(std::abs(bytes[at] - bytes[at + lag]));
    }
    return count > 0 ? static_cast<double>(total) / static_cast<double>(count) : 0;
}

// Of the first four bytes of a region in 32 bits, the one at which the fourth byte of its
// pixels, unused or alpha, changes least from one pixel to the next.
unsigned phase_32bit(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    uint64_t steps[4] = {0, 0, 0, 0};
    for (uint64_t at = region.offset; at + 4 < end; ++at) {
        steps[(at - region.offset) % 4] +=
            static_cast<unsigned>(std::abs(bytes[at] - bytes[at + 4]));
    }
    // The fourth byte of the pixels from phase p is at place p + 3.
    const unsigned quietest = static_cast<unsigned>(std::min_element(steps, steps + 4) - steps);
    return (quietest + 1) % 4;
}

// The best widths the width finder ranks over bytes[0, count) of all formats together and of
// each format on its own: a true-colour picture's gray reading at three times its width may
// outrank the others.
std::vector<WidthCandidate> ranked_readings(const uint8_t *bytes, size_t count,
                                            const ScanOptions &options) {
    std::vector<WidthCandidate> candidates;
    for (unsigned mask = options.format_mask, format = 0; format <= FORMAT_COUNT; ++format) {
        const bool all = format == FORMAT_COUNT;
        if (!all && (mask & (1U << format)) == 0) {
            continue;
        }
        const WidthQuery query{bytes,
                               std::min(count, TALL_WINDOW_BYTES),
                               7,
                               static_cast<uint16_t>(all ? mask : 1U << format),
                               options.min_width,
                               options.max_width,
                               all ? TALL_CANDIDATES : 1};
        const std::vector<WidthCandidate> ranked = rank_widths(query);
        candidates.insert(candidates.end(), ranked.begin(), ranked.end());
    }
    return candidates;
}

// A region's bytes from its first whole byte (a region of sub-byte pixels may begin within
// one), and what they cost to code in its own reading.
struct WholeBytes {
    uint64_t skip; // 1 when the region begins within its first byte
    const uint8_t *first;
    size_t count;
    double own_cost;
};

// False when the region holds no whole byte.
bool whole_bytes_of(const uint8_t *bytes, size_t length, const ScanRegion &region,
                    WholeBytes &whole) {
    whole.skip = region.bit != 7 ? 1 : 0;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    if (end <= region.offset + whole.skip) {
        return false;
    }
    whole.first = bytes + region.offset + whole.skip;
    whole.count = end - region.offset - whole.skip;
    whole.own_cost =
        coding_cost(whole.first, whole.count, region.format, region.width, TALL_COST_SAMPLES);
    return true;
}

// The region read at the reading, of those the width finder ranks over its bytes, that codes
// them in the fewest bits, when that is fewer than its own reading's and its rows match well
// enough; otherwise the region itself. A region that stands in its own reading keeps it
// against rows of another length unless they code it in at most REREAD_GAIN of its bits.
ScanRegion at_cheapest_ranked_reading(const uint8_t *bytes, size_t length, const ScanRegion &region,
                                      const ScanOptions &options, bool stands) {
    WholeBytes whole{};
    if (!whole_bytes_of(bytes, length, region, whole)) {
        return region;
    }
    const uint64_t skip = whole.skip;
    const uint8_t *first = whole.first;
    const size_t count = whole.count;
    const uint64_t own_row_bits = uint64_t{region.width} * format_bits(region.format);
    const double own = whole.own_cost;
    double cheapest = own;
    ScanRegion best = region;
    for (const WidthCandidate &candidate : ranked_readings(first, count, options)) {
        const double cost =
            coding_cost(first, count, candidate.format, candidate.width, TALL_COST_SAMPLES);
        const uint64_t row_bits = uint64_t{candidate.width} * format_bits(candidate.format);
        // Rows of another length must code clearly better; the same rows in other pixels only
        // better, as among a stretch's readings.
        if (cost >= cheapest || (stands && row_bits != own_row_bits && cost > REREAD_GAIN * own) ||
            count * 8 / row_bits < options.min_rows) {
            continue;
        }
        ScanRegion other = region;
        other.offset += skip;
        other.bit = 7;
        other.length = count;
        other.format = candidate.format;
        other.width = candidate.width;
        other.rows = count * 8 / row_bits;
        other.score = score_of(bytes, length, other);
        if (other.score >= MIN_PART_SCORE) {
            cheapest = cost;
            best = other;
        }
    }
    return best;
}

// The parts of the region before the bits [run_begin_bit, run_end_bit) and after them, those
// that keep rows enough and whose own rows match well enough; with reread, each that reads
// clearly worse than the region in the reading its own bytes favour (at_cheapest_ranked_reading).
std::vector<ScanRegion> parts_around(const uint8_t *bytes, size_t length, const ScanRegion &region,
                                     const ScanOptions &options, uint64_t run_begin_bit,
                                     uint64_t run_end_bit, bool reread = false) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    std::vector<ScanRegion> parts;
    ScanRegion before = region;
    before.length = (run_begin_bit + 7) / 8 - region.offset;
    ScanRegion after = region;
    after.offset = run_end_bit / 8;
    after.bit = static_cast<uint8_t>(7 - run_end_bit % 8);
    after.length =
        region.offset + region.length - std::min(after.offset, region.offset + region.length);
    for (ScanRegion part : {before, after}) {
        part.rows = part.length * 8 / row_bits;
        if (part.rows >= options.min_rows) {
            part.score = score_of(bytes, length, part);
            if (reread && part.score < region.score - REREAD_SCORE_DROP) {
                part = at_cheapest_ranked_reading(bytes, length, part, options,
                                                  part.score >= MIN_PART_SCORE);
                part.score = score_of(bytes, length, part);
            }
            if (part.score >= MIN_PART_SCORE) {
                parts.push_back(part);
            }
        }
    }
    return parts;
}

} // namespace

double left_likeness(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const UnitStream stream = region_units(bytes, length, region);
    const size_t step = stream.units_per_pixel;
    if (stream.count <= step) {
        return 1.0;
    }
    const double unrelated = unrelated_distance(stream, 0, stream.count);
    if (unrelated <= 0) {
        return 0.0; // all alike: flat
    }
    const size_t stride = sample_stride(stream.count - step, ACROSS_SAMPLES);
    uint64_t total = 0;
    uint64_t count = 0;
    for (size_t i = 0; i + step < stream.count; i += stride, ++count) {
        total += unit_distance(stream, i, i + step);
    }
    return static_cast<double>(total) / static_cast<double>(count) / unrelated;
}

bool looks_like_rows_of_data(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const double limit = format_bits(region.format) == 1 ? MAX_ACROSS_ONE_BIT : MAX_ACROSS;
    return left_likeness(bytes, length, region) > limit;
}

bool is_tall(const ScanRegion &region) {
    return region.rows >= TALL_ROWS_PER_PIXEL * region.width;
}

bool explained_by_wider_rows(const uint8_t *bytes, size_t length, const ScanRegion &region,
                             const ScanOptions &options) {
    WholeBytes whole{};
    if (!whole_bytes_of(bytes, length, region, whole)) {
        return false;
    }
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    for (const WidthCandidate &candidate : ranked_readings(whole.first, whole.count, options)) {
        if (uint64_t{candidate.width} * format_bits(candidate.format) > row_bits &&
            coding_cost(whole.first, whole.count, candidate.format, candidate.width,
                        TALL_COST_SAMPLES) < whole.own_cost) {
            return true;
        }
    }
    return false;
}

ScanRegion in_smaller_pixels(const uint8_t *bytes, size_t length, const ScanRegion &region,
                             const ScanOptions &options) {
    const unsigned bits = format_bits(region.format);
    if (bits != 2 && bits != 4) {
        return region;
    }
    ScanRegion halves = region;
    halves.format = bits == 2 ? 0 : 1;
    halves.width = region.width * 2;
    if ((options.format_mask & (1U << halves.format)) == 0 || halves.width > options.max_width ||
        left_likeness(bytes, length, halves) >=
            SMOOTHER_HALVES * left_likeness(bytes, length, region) ||
        shows_bit_pairs(bytes, length, halves)) {
        return region;
    }
    return halves;
}

ScanRegion in_wider_pixels(const uint8_t *bytes, size_t length, const ScanRegion &region,
                           const ScanOptions &options) {
    if (region.format != 4) {
        return region;
    }
    const double next = byte_lag_difference(bytes, length, region, 1);
    ScanRegion best = region;
    double best_difference = CLEARER_PIXEL_LAG * next;
    for (const uint16_t format : {uint16_t{7}, uint16_t{8}}) {
        const unsigned pixel_bytes = format_bits(format) / 8;
        const double difference = byte_lag_difference(bytes, length, region, pixel_bytes);
        if (region.width % pixel_bytes != 0 || (options.format_mask & (1U << format)) == 0 ||
            region.width / pixel_bytes < options.min_width || difference >= best_difference) {
            continue;
        }
        best = region;
        best.format = format;
        best.width = region.width / pixel_bytes;
        // 24-bit pixels have no byte of their own that shows where they begin: they are taken
        // from the region's first byte.
        const unsigned phase = format == 8 ? phase_32bit(bytes, length, region) : 0;
        best.offset += phase;
        best.length -= std::min<uint64_t>(phase, best.length);
        best_difference = difference;
    }
    return best;
}

std::vector<ScanRegion> split_at_unmatched_rows(const uint8_t *bytes, size_t length,
                                                const ScanRegion &region,
                                                const ScanOptions &options) {
    const UnitStream stream = region_units(bytes, length, region);
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const size_t row_units = row_bits / stream.unit_bits;
    const size_t rows = row_units > 0 ? stream.count / row_units : 0;
    if (rows < 2 * uint64_t{options.min_rows} + MIN_UNMATCHED_ROWS) {
        return {region};
    }
    const double unrelated = unrelated_distance(stream, 0, stream.count);
    // The longest run of unmatched rows.
    size_t run_first = 0;
    size_t run_rows = 0;
    for (size_t r = 0, first = 0; r + 1 < rows; ++r) {
        if (!row_unmatched(stream, r * row_units, row_units, unrelated)) {
            first = r + 1;
        } else if (r + 1 - first > run_rows) {
            run_first = first;
            run_rows = r + 1 - first;
        }
    }
    if (run_rows < MIN_UNMATCHED_ROWS || run_rows * row_bits < MIN_UNMATCHED_BYTES * 8) {
        return {region};
    }
    // The parts before the run and after it; the units were read from bit 7 of the region's
    // first whole byte.
    const uint64_t units_bit = (region.offset + (region.bit != 7 ? 1 : 0)) * 8;
    std::vector<ScanRegion> parts =
        parts_around(bytes, length, region, options, units_bit + run_first * row_bits,
                     units_bit + (run_first + run_rows) * row_bits);
    // A run within a picture whose plain parts either side read too weakly to stand on their
    // own (a screenshot's bands of text between its plain areas) leaves the region whole: the
    // region's rows as a whole bore out, and cut at the run nothing of them would be left.
    if (parts.empty() && run_first >= options.min_rows &&
        rows - run_first - run_rows >= options.min_rows) {
        return {region};
    }
    return parts;
}

std::vector<ScanRegion> split_at_short_words(const uint8_t *bytes, size_t length,
                                             const ScanRegion &region, const ScanOptions &options) {
    const unsigned bits = format_bits(region.format);
    ByteSpan run{};
    if (bits == 16 ||
        !longest_short_word_run(bytes, region.offset,
                                std::min<uint64_t>(region.offset + region.length, length),
                                MIN_SHORT_WORD_BYTES, run)) {
        return {region};
    }
    // The part after the run begins at its end, on a whole pixel of the region's phase.
    const unsigned pixel_bytes = bits / 8;
    uint64_t after = run.end;
    if (pixel_bytes > 1) {
        after += (pixel_bytes - (after - region.offset) % pixel_bytes) % pixel_bytes;
    }
    // Each part is looked at again in the reading its own bytes favour: the reading that ran
    // on across the table may be the other picture's.
    return parts_around(bytes, length, region, options, run.begin * 8, after * 8, true);
}

std::vector<ScanRegion> without_false_regions(const uint8_t *bytes, size_t length,
                                              const std::vector<ScanRegion> &regions,
                                              const ScanOptions &options) {
    std::vector<ScanRegion> kept;
    kept.reserve(regions.size());
    for (const ScanRegion &whole : regions) {
        const ScanRegion reread = in_wider_pixels(bytes, length, whole, options);
        std::vector<ScanRegion> split;
        for (const ScanRegion &part : split_at_short_words(bytes, length, reread, options)) {
            const std::vector<ScanRegion> more =
                split_at_unmatched_rows(bytes, length, part, options);
            split.insert(split.end(), more.begin(), more.end());
        }
        for (const ScanRegion &found : split) {
            const ScanRegion region = at_near_width(
                bytes, length, in_smaller_pixels(bytes, length, found, options), options);
            if (is_tall(region) && explained_by_wider_rows(bytes, length, region, options)) {
                continue;
            }
            if (!looks_like_rows_of_data(bytes, length, region) &&
                !holds_short_number_fields(bytes, length, region)) {
                kept.push_back(region);
            }
        }
    }
    return kept;
}
