#include "scan/refine.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "scan/last_row_end.h"
#include "scan/margin_tips.h"
#include "scan/zero_tail.h"

namespace {

// Pairs drawn for the level of unrelated units: enough for a steady mean, few enough to be
// cheap beside the pass over the region.
constexpr size_t UNRELATED_SAMPLES = 4096;
constexpr size_t UNRELATED_SAMPLES_PER_UNIT = 4;
// Units a measure of a region looks at, at most (about; every so many of a large region).
constexpr size_t METRIC_SAMPLES = 1 << 16;
// The core's toll per unit, against gains of about -1 to 1.
constexpr double CORE_TOLL = 0.08;
// The lags the row lag is checked against: this many pixels either side of it.
constexpr size_t ASIDE_PIXELS = 4;
// A row is smooth when its neighbouring units differ by less than this share of what its
// units drawn apart differ by.
constexpr double SMOOTH_ROW_SHARE = 0.6;
// Smooth rows taken in at either end of the core, at most: the plain top of a window or of
// a texture, a shadow or a gradient at its foot.
constexpr unsigned MAX_EDGE_ROWS = 32;
// What a unit of a plain area gains.
constexpr double PLAIN_GAIN = 0.05;
// Rows at either end of a core that are rougher along themselves than this, and than this
// many times the median of its rows (of a sample of them), are cut off, up to this many
// each way.
constexpr double ROUGH_FLOOR = 0.3;
constexpr double ROUGH_FACTOR = 3.0;
constexpr unsigned MAX_ROUGH_END_ROWS = 32;
constexpr size_t ROUGH_SAMPLE_ROWS = 32;
// A run of zeros a row long this many rows or fewer from an end of a core is padding the
// core ran on across.
constexpr size_t MAX_PADDED_END_ROWS = 128;
// Or within this many bytes of it, when they are more rows: an archive pads with up to tens of
// kilobytes of zeros, hundreds of the rows of a narrow picture.
constexpr size_t MAX_PADDED_END_BYTES = 32768;
// What the ends of the core may hold and still be trimmed off.
constexpr double TRIM_GAIN = 1.0;
// How much more than that the gains from the start of the core may have reached before they
// fall back and still be trimmed: Kadane's sum starts where the gains begin to rise, and a
// start that gained this much before a row unlike the next (a strong edge) is the picture's
// top. Its end, the sum's highest point, is looked back from over half the core's gain: a
// neighbour read at the wrong width may gain a little all along before the sum turns.
constexpr double START_TRIM_REACH = 4.0;
// A run of zeros inside a picture of this many rows at most may be a black band of it.
constexpr size_t MAX_BAND_ROWS = 32;
// What a unit of the piece beyond such a band gains on average, at least, when it matches row
// on row as a picture does.
constexpr double BAND_PIECE_GAIN = 0.1;
// A picture on black, this share of its units zeros or more, may have a black margin: a run
// of zeros at either end of at most this many rows, with other data beyond it.
constexpr double MARGIN_ZERO_SHARE = 0.5;
constexpr size_t MAX_MARGIN_ROWS = 16;
// A row of a margin is of zeros but for this share of its units at most.
constexpr double MARGIN_ROW_ZERO_SHARE = 0.9;
// A row whose zeros next to a picture come to this share of it or more, but that is not a
// margin's row, is padding beside the end of other data.
constexpr double PART_PADDING_ZERO_SHARE = 0.5;

// Mean difference between the units of [begin, end), every stride-th, and the unit lag
// further on.
double mean_lag_distance(const UnitStream &stream, size_t begin, size_t end, size_t lag,
                         size_t stride = 1) {
    if (end <= begin + lag) {
        return 0;
    }
    uint64_t total = 0;
    uint64_t count = 0;
    for (size_t i = begin; i + lag < end; i += stride, ++count) {
        total += unit_distance(stream, i, i + lag);
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

// Mean difference of each unit (below the first row) from the nearer of its left and upper
// neighbours: small where both the format and the width are right.
double mean_nearest_neighbour(const UnitStream &stream, size_t begin, size_t end, size_t row_units,
                              size_t stride) {
    if (end <= begin + row_units) {
        return 0;
    }
    const size_t left = stream.units_per_pixel;
    uint64_t total = 0;
    uint64_t count = 0;
    for (size_t i = begin + row_units; i < end; i += stride, ++count) {
        total +=
            std::min(unit_distance(stream, i, i - left), unit_distance(stream, i, i - row_units));
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

// What two units drawn apart from a range are like: their mean difference, and how often
// they match (differ by less than half of it), pairs of zeros left out.
struct Unrelated {
    double distance;
    double match_rate;
};

// A draw below n from the generator's state: its top 32 bits scaled, which spares a division.
size_t draw_below(uint64_t &state, size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(((state >> 32) * static_cast<uint64_t>(n)) >> 32);
}

Unrelated unrelated_pairs(const UnitStream &stream, size_t begin, size_t end) {
    Unrelated unrelated{0, 0};
    const size_t n = end - begin;
    if (n < 2) {
        return unrelated;
    }
    // Pairs at random: a simple generator is enough. A short range (a row) needs fewer.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    const size_t samples = std::min(UNRELATED_SAMPLES, UNRELATED_SAMPLES_PER_UNIT * n);
    std::array<unsigned, UNRELATED_SAMPLES> distances;
    size_t kept = 0;
    uint64_t total = 0;
    const size_t pixels = std::max<size_t>(1, n / stream.units_per_pixel);
    for (size_t k = 0; k < samples; ++k) {
        const size_t i = begin + draw_below(state, n);
        // The channel bytes of 24 and 32 bits are compared within their channel, as the
        // rows and neighbours are: pairs across channels would make every reading look smooth.
        const size_t lane = (i - begin) % stream.units_per_pixel;
        const size_t j =
            std::min(begin + draw_below(state, pixels) * stream.units_per_pixel + lane, end - 1);
        const unsigned distance = unit_distance(stream, i, j);
        total += distance;
        if (!(unit_is_zero(stream, i) && unit_is_zero(stream, j))) {
            distances[kept++] = distance;
        }
    }
    unrelated.distance = static_cast<double>(total) / static_cast<double>(samples);
    size_t matching = 0;
    for (size_t k = 0; k < kept; ++k) {
        matching += distances[k] < unrelated.distance / 2 ? 1 : 0;
    }
    unrelated.match_rate =
        kept == 0 ? 1.0 : static_cast<double>(matching) / static_cast<double>(kept);
    return unrelated;
}

struct Interval {
    size_t begin, end; // units whose unit one row on matches them
};

struct Rows {
    const UnitStream &stream;
    size_t row_units;
    double unrelated;  // how much two units drawn apart differ on average
    double threshold;  // a unit matches the one below when they differ by less
    double match_rate; // how often unrelated units match
};

// A unit's gain: whether it matches the unit a row on, less how often it matches those a few
// pixels either side of that one. Data without rows (random, text, code, tables of small
// numbers) matches all three alike, so its gains come to 0 on average whatever its spread; a
// small toll on every gain that is not 0 makes them negative, so that the core does not
// wander into the data around a picture. Units exactly like all three are a picture's plain
// areas and margins and gain a little, unless they are zeros: runs of zeros are what an
// archive pads with, and they gain nothing, so that a core neither starts nor ends in them;
// but nor do they pay, since black bands inside a picture (a sprite sheet's) are zeros too.
template <unsigned KIND>
[[gnu::always_inline]] inline double unit_gain_of(const Rows &rows, size_t i) {
    const size_t below = i + rows.row_units;
    const bool zero_here = unit_is_zero_of<KIND>(rows.stream, i);
    const bool zero_below = unit_is_zero_of<KIND>(rows.stream, below);
    if (zero_here && zero_below) {
        return 0.0;
    }
    const size_t shift = ASIDE_PIXELS * rows.stream.units_per_pixel;
    const unsigned down = unit_distance_of<KIND>(rows.stream, i, below);
    const unsigned before = unit_distance_of<KIND>(rows.stream, i, below - shift);
    const unsigned after = unit_distance_of<KIND>(rows.stream, i, below + shift);
    if ((down | before | after) == 0) {
        // Alike but for the padding's zeros around them (a black pixel with its fourth byte
        // above zero padding): the edge of a picture, not its inside.
        if (zero_here || zero_below) {
            return -CORE_TOLL;
        }
        // A zero channel byte alike all round is no sign of a plain area: the high bytes of
        // a table of small words read in true colour are such zeros, as are the dark channels
        // of a sprite's shadows.
        if constexpr (KIND == UNIT_BYTE) {
            if (rows.stream.units_per_pixel > 1 && rows.stream.bytes[i] == 0) {
                return 0.0;
            }
        }
        return PLAIN_GAIN;
    }
    const auto match = [&](unsigned distance) { return distance < rows.threshold ? 1.0 : 0.0; };
    const double gain = match(down) - (match(before) + match(after)) / 2;
    // Matching all three is a smooth area of a picture; matching none is how most of the
    // data around a picture reads, and pays.
    return gain != 0 || match(down) == 0 ? gain - CORE_TOLL : 0.0;
}

double unit_gain(const Rows &rows, size_t i) {
    switch (unit_kind(rows.stream)) {
    case UNIT_BYTE:
        return unit_gain_of<UNIT_BYTE>(rows, i);
    case UNIT_WORD:
        return unit_gain_of<UNIT_WORD>(rows, i);
    default:
        return unit_gain_of<UNIT_FIELD>(rows, i);
    }
}

// Kadane's interval, less what it took in at either end for almost nothing.
Interval trimmed(const Rows &rows, Interval interval, double total) {
    double prefix = 0;
    size_t begin = interval.begin;
    const double start_reach = TRIM_GAIN + std::min(START_TRIM_REACH, total / 2);
    for (size_t i = interval.begin; i < interval.end && prefix <= start_reach; ++i) {
        prefix += unit_gain(rows, i);
        if (prefix <= TRIM_GAIN) {
            begin = i + 1;
        }
    }
    double suffix = 0;
    size_t end = interval.end;
    for (size_t i = interval.end; i > begin && suffix <= TRIM_GAIN + total / 2; --i) {
        suffix += unit_gain(rows, i - 1);
        if (suffix <= TRIM_GAIN) {
            end = i - 1;
        }
    }
    return begin < end ? Interval{begin, end} : interval;
}

// The core's ends moved out, up to a row each, over units that lose nothing: the plain or
// smooth first and last rows of a picture, which Kadane's sum is indifferent to.
Interval widened(const Rows &rows, Interval core, size_t begin, size_t end) {
    const size_t low = core.begin > begin + rows.row_units ? core.begin - rows.row_units : begin;
    while (core.begin > low && unit_gain(rows, core.begin - 1) >= 0) {
        --core.begin;
    }
    const size_t high = std::min(end, core.end + rows.row_units);
    while (core.end < high && unit_gain(rows, core.end) >= 0) {
        ++core.end;
    }
    return core;
}

// Whether most units of the row from first repeat the unit lag units before them, zeros left
// out: in true colour every zero channel byte, whose repeats tell nothing of a colour (the
// high bytes of a table of small words).
bool mostly_repeated(const Rows &rows, size_t first, size_t lag) {
    const size_t last = first + rows.row_units;
    const bool channels = rows.stream.units_per_pixel > 1;
    size_t repeated = 0;
    size_t counted = rows.row_units;
    for (size_t i = first + lag; i < last; ++i) {
        if (channels ? rows.stream.bytes[i] == 0 : unit_is_zero(rows.stream, i)) {
            counted -= channels ? 1 : 0;
            continue;
        }
        repeated += unit_distance(rows.stream, i, i - lag) == 0 ? 1 : 0;
    }
    return repeated * 2 > counted;
}

// How rough the row of units from first is along itself: the mean difference of its
// neighbouring pixels over that of its pixels drawn apart; 0 for a row mostly of one colour
// (a margin with the edge of a drawing in it), 1 for one of zeros, padding. The colour may be
// one of pixels of up to four times the size being read: a flat drawing in 24 bits read as
// gray is rough along every coloured row, yet mostly repeats itself three bytes on.
double row_roughness(const Rows &rows, size_t first) {
    const size_t last = first + rows.row_units;
    const size_t step = rows.stream.units_per_pixel;
    for (size_t times = 1; times <= 4; ++times) {
        if (mostly_repeated(rows, first, times * step)) {
            return 0;
        }
    }
    const double own = unrelated_pairs(rows.stream, first, last).distance;
    return own > 0 ? mean_lag_distance(rows.stream, first, last, step) / own : 1.0;
}

// Whether the row of units [first, first + row) is smooth along itself, as a picture's rows
// are even where they do not match the next (a border line, its first or last row): its
// neighbours differ clearly less than its units drawn apart, or it is mostly of one colour.
// Rows of zeros are not.
bool is_smooth_row(const Rows &rows, size_t first) {
    bool zero = true;
    for (size_t i = first; i < first + rows.row_units && zero; ++i) {
        zero = unit_is_zero(rows.stream, i);
    }
    return !zero && row_roughness(rows, first) < SMOOTH_ROW_SHARE;
}

// Whether most units of the row from first repeat the unit a pixel before them, zeros too: a
// row of one colour, or black. Read in pixels of a byte or less, a picture's larger pixels
// repeat up to four of them on; in pixels of 16 bits or more, a row that repeats only a few
// pixels on is as often a table of records as a pattern of a picture's. In true colour a zero
// channel byte of a pixel that is not black is left out: the high bytes of a table of 32-bit
// offsets repeat so.
bool is_plain_row(const Rows &rows, size_t first) {
    const size_t last = first + rows.row_units;
    const bool small_pixels = rows.stream.unit_bits <= 8 && rows.stream.units_per_pixel == 1;
    for (size_t times = 1; times <= (small_pixels ? 4U : 1U); ++times) {
        const size_t lag = times * rows.stream.units_per_pixel;
        size_t repeated = 0;
        size_t counted = rows.row_units;
        for (size_t i = first + lag; i < last; ++i) {
            if (rows.stream.units_per_pixel > 1 && rows.stream.bytes[i] == 0 &&
                !unit_is_zero(rows.stream, i)) {
                --counted;
                continue;
            }
            repeated += unit_distance(rows.stream, i, i - lag) == 0 ? 1 : 0;
        }
        if (repeated * 2 > counted) {
            return true;
        }
    }
    return false;
}

// Whether the row of units from first is, unit for unit, more like the row from other than
// units drawn apart (from the run looked at, or from the two rows) are: the edge row of a picture
// carries on from the row beside it, where a table beside the picture that is smooth along its rows
// (rising numbers, records of a few small values) is as unlike it, and its rows each other, as
// unrelated data.
bool carries_on(const Rows &rows, size_t first, size_t other) {
    uint64_t total = 0;
    for (size_t i = 0; i < rows.row_units; ++i) {
        total += unit_distance(rows.stream, first + i, other + i);
    }
    // Units drawn apart from the two rows too: over a dark picture with its black margins the
    // units of the whole run are mostly zeros alike, and its shadow or anti-aliased foot would
    // not carry on from its last row by that measure alone.
    // Those are drawn only when the run's alone do not show it.
    if (static_cast<double>(total) < rows.unrelated * static_cast<double>(rows.row_units)) {
        return true;
    }
    const size_t low = std::min(first, other);
    const double own = unrelated_pairs(rows.stream, low, low + 2 * rows.row_units).distance;
    return static_cast<double>(total) < own * static_cast<double>(rows.row_units);
}

// Whether the row of units from first ends, towards the row from other, in a run of zeros of
// half a row or more and yet is not a black row (its zeros but for a few tips of sprites):
// the archive's padding beside a picture with the end (or start) of other data beyond it,
// plain only by its zeros. Black pixels narrower than a byte are as common as any, and left
// alone.
bool is_part_padding(const Rows &rows, size_t first, size_t other) {
    const UnitStream &stream = rows.stream;
    if (stream.unit_bits < 8) {
        return false;
    }
    const size_t row = rows.row_units;
    size_t run = 0;
    if (first < other) {
        while (run < row && unit_is_zero(stream, first + row - 1 - run)) {
            ++run;
        }
    } else {
        while (run < row && unit_is_zero(stream, first + run)) {
            ++run;
        }
    }
    const double share = static_cast<double>(run) / static_cast<double>(row);
    return share >= PART_PADDING_ZERO_SHARE && share < MARGIN_ROW_ZERO_SHARE;
}

// Whether the row from first belongs to the picture whose row beside it begins at other:
// it is smooth along itself, and plain (a margin, a border line, not padding beside other
// data) or like that row.
bool is_edge_row(const Rows &rows, size_t first, size_t other) {
    return is_smooth_row(rows, first) &&
           ((is_plain_row(rows, first) && !is_part_padding(rows, first, other)) ||
            carries_on(rows, first, other));
}

// The picture's first and last rows, when Kadane's sum left them out: up to MAX_EDGE_ROWS
// each way while they are edge rows (a margin, the anti-aliased top of a drawing, rows of a
// texture that are rough only against the row below). (The region's last row is the one
// below the core's last unit.)
Interval with_edge_rows(const Rows &rows, Interval core, size_t begin, size_t end) {
    const size_t row = rows.row_units;
    for (unsigned k = 0; k < MAX_EDGE_ROWS && core.begin >= begin + row &&
                         is_edge_row(rows, core.begin - row, core.begin);
         ++k) {
        core.begin -= row;
    }
    for (unsigned k = 0; k < MAX_EDGE_ROWS && core.end + 2 * row <= end &&
                         is_edge_row(rows, core.end + row, core.end);
         ++k) {
        core.end += row;
    }
    return core;
}

// The core less the rows at either end that are much rougher along themselves than its rows
// are: data beside a picture that matches one row on (machine code whose entries of 16 bytes
// line up with rows of 128) but whose pixels are as unlike their neighbours as random ones.
// A texture, whose own rows are rough, keeps its rows.
Interval without_rough_ends(const Rows &rows, Interval core) {
    const size_t row = rows.row_units;
    const size_t region_rows = (core.end - core.begin) / row + 1;
    if (region_rows < 4 || (row_roughness(rows, core.begin) <= ROUGH_FLOOR &&
                            row_roughness(rows, core.end) <= ROUGH_FLOOR)) {
        return core;
    }
    const size_t samples = std::min(region_rows, ROUGH_SAMPLE_ROWS);
    std::array<double, ROUGH_SAMPLE_ROWS> roughness{};
    for (size_t k = 0; k < samples; ++k) {
        roughness[k] = row_roughness(rows, core.begin + k * region_rows / samples * row);
    }
    std::nth_element(roughness.begin(), roughness.begin() + samples / 2,
                     roughness.begin() + samples);
    const double limit = std::max(ROUGH_FLOOR, ROUGH_FACTOR * roughness[samples / 2]);
    // The region's last row is the one below the core's last unit.
    for (unsigned k = 0; k < MAX_ROUGH_END_ROWS && core.end >= core.begin + 2 * row &&
                         row_roughness(rows, core.begin) > limit;
         ++k) {
        core.begin += row;
    }
    for (unsigned k = 0; k < MAX_ROUGH_END_ROWS && core.end >= core.begin + 2 * row &&
                         row_roughness(rows, core.end) > limit;
         ++k) {
        core.end -= row;
    }
    return core;
}

// Whether the units of [begin, end) match the row below as a picture's do, their plain
// areas left out: what they gain, less the toll, comes to more than the ends of a core may
// hold and to a good share of the best gain on every unit.
bool matches_as_picture(const Rows &rows, size_t begin, size_t end) {
    double gain = 0;
    size_t telling = 0;
    for (size_t i = begin; i < end; ++i) {
        const double one = unit_gain(rows, i);
        if (one != PLAIN_GAIN && one != 0.0) {
            gain += one;
            ++telling;
        }
    }
    return gain > std::max(TRIM_GAIN, BAND_PIECE_GAIN * static_cast<double>(telling));
}

// Whether the run of zeros [first, last) of the core may be a black band inside a picture,
// not padding, if it is a few rows at most: the piece of the core beyond it, from outer to the run,
// matches row on row as a picture does on its own (a sprite sheet's rows of sprites), where
// a plain margin of another picture only matches at any width.
bool is_black_band(const Rows &rows, size_t first, size_t last, size_t outer, bool before) {
    const size_t row = rows.row_units;
    if (before) {
        // The piece's last row meets the band one row on.
        return first > outer + row && matches_as_picture(rows, outer, first - row);
    }
    return outer > last && matches_as_picture(rows, last, outer);
}

// The core less what lies beyond a run of zeros a row long near either end: Kadane's sum
// carries what it gained before a run of padding (the plain margin of another picture,
// which matches at any width) across the zeros, which cost nothing, into the picture after
// them. A black band inside a picture is kept; a wider one splits it in two regions that the
// scan joins again.
Interval without_padded_ends(const Rows &rows, Interval core) {
    const size_t row = rows.row_units;
    const size_t reach =
        std::max(MAX_PADDED_END_ROWS * row, MAX_PADDED_END_BYTES * 8 / rows.stream.unit_bits);
    const size_t band = MAX_BAND_ROWS * row;
    size_t zeros = 0;
    size_t cut = core.begin;
    bool in_band = false; // whether the run of zeros so far is a band, once it is a row long
    for (size_t i = core.begin; i < std::min(core.end, core.begin + reach); ++i) {
        zeros = unit_is_zero(rows.stream, i) ? zeros + 1 : 0;
        if (zeros == row) {
            in_band = is_black_band(rows, i + 1 - zeros, i + 1, core.begin, true);
        }
        if (zeros >= row && (!in_band || zeros > band)) {
            cut = i + 1;
        }
    }
    zeros = 0;
    size_t end_cut = core.end;
    for (size_t i = core.end; i > std::max(cut, core.end > reach ? core.end - reach : 0); --i) {
        zeros = unit_is_zero(rows.stream, i - 1) ? zeros + 1 : 0;
        if (zeros == row) {
            in_band = is_black_band(rows, i - 1, i - 1 + zeros, core.end, false);
        }
        if (zeros >= row && (!in_band || zeros > band)) {
            end_cut = i - 1;
        }
    }
    if (end_cut <= cut + row) {
        return core;
    }
    // The first and last units that are not zeros.
    while (cut < end_cut && unit_is_zero(rows.stream, cut)) {
        ++cut;
    }
    while (end_cut > cut && unit_is_zero(rows.stream, end_cut - 1)) {
        --end_cut;
    }
    return end_cut > cut + row ? Interval{cut, end_cut} : core;
}

// Share of the units of [begin, end) that are zeros, of every stride-th.
double zero_share(const UnitStream &stream, size_t begin, size_t end, size_t stride) {
    size_t zeros = 0;
    size_t count = 0;
    for (size_t i = begin; i < end; i += stride, ++count) {
        zeros += unit_is_zero(stream, i) ? 1 : 0;
    }
    return count == 0 ? 0.0 : static_cast<double>(zeros) / static_cast<double>(count);
}

// Whether the two rows of units from first match the rows one row on, as more of a picture
// would: what lies beyond a black band inside a sprite sheet, not the data beside it.
bool rows_match_on(const Rows &rows, size_t first) {
    double gain = 0;
    for (size_t i = first; i < first + 2 * rows.row_units; ++i) {
        gain += unit_gain(rows, i);
    }
    return gain > 0;
}

// The core with the black margins of a picture on black taken in: the rows of zeros, or
// nearly (the tips of its sprites), beside it, no more than a few, beyond which lies data that
// is not more rows of it (past a black band inside a sprite sheet), are the picture's own
// border; more of them are padding. Rows that reach an end of what is looked at are taken in:
// the scan then looks further that way and sees where they end. In pixels narrower than a byte
// a tip goes on from the row nearer the picture (margin_tips.h).
Interval with_black_margins(const Rows &rows, Interval core, size_t begin, size_t end) {
    const UnitStream &stream = rows.stream;
    const size_t row = rows.row_units;
    const size_t reach = MAX_MARGIN_ROWS * row;
    const size_t stride = std::max<size_t>(1, (core.end - core.begin) / METRIC_SAMPLES) | 1;
    if (zero_share(stream, core.begin, core.end + row, stride) < MARGIN_ZERO_SHARE) {
        return core;
    }
    // Gains look a row and a few pixels on.
    const size_t ahead = 3 * row + ASIDE_PIXELS * stream.units_per_pixel;
    size_t first = core.begin;
    while (first > begin && core.begin - first <= reach &&
           zero_share(stream, first > begin + row ? first - row : begin, first, 1) >=
               MARGIN_ROW_ZERO_SHARE &&
           (first < begin + row || tips_carry_on(stream, first - row, first, row))) {
        first = first > begin + row ? first - row : begin;
    }
    while (first > begin && unit_is_zero(stream, first - 1)) {
        --first;
    }
    if (first < core.begin && core.begin - first <= reach &&
        (first < begin + ahead || !rows_match_on(rows, first - 3 * row))) {
        core.begin = first;
    }
    const size_t region_end = core.end + row;
    size_t last = region_end;
    while (last < end && last - region_end <= reach &&
           zero_share(stream, last, std::min(end, last + row), 1) >= MARGIN_ROW_ZERO_SHARE &&
           (last + row > end || tips_carry_on(stream, last, last - row, row))) {
        last = std::min(end, last + row);
    }
    while (last < end && unit_is_zero(stream, last)) {
        ++last;
    }
    if (last > region_end && last - region_end <= reach &&
        (last + ahead > end || !rows_match_on(rows, last))) {
        core.end = last - row;
    }
    return core;
}

// The core with its last row ended where the units after it stop carrying on from the row
// above (last_row_end.h), measured against the picture's own unrelated units, not those of the
// data around it that the refinement looks at too.
Interval with_last_row_end(const Rows &rows, Interval core, size_t end) {
    const size_t row = rows.row_units;
    // Units narrower than a byte, and a last row at the end of the run, are left as they are.
    if (rows.stream.unit_bits < 8 || core.end + 2 * row > end) {
        return core;
    }
    const double unrelated = unrelated_pairs(rows.stream, core.begin, core.end + row).distance;
    core.end = last_row_end(rows.stream, row, unrelated, core.end + row, end) - row;
    return core;
}

// Kadane's best sum of the gains over units [begin, last): the best interval and its sum.
template <unsigned KIND>
Interval kadane_of(const Rows &rows, size_t begin, size_t last, double &best) {
    best = 0;
    Interval best_interval{begin, begin};
    double current = 0;
    size_t current_begin = begin;
    for (size_t i = begin; i < last; ++i) {
        if (current <= 0) {
            current = 0;
            current_begin = i;
        }
        current += unit_gain_of<KIND>(rows, i);
        if (current > best) {
            best = current;
            best_interval = {current_begin, i + 1};
        }
    }
    return best_interval;
}

// Kadane's best sum of the gains: the stretch of units that match the row below.
Interval matching_core(const Rows &rows, size_t begin, size_t end) {
    const size_t shift = ASIDE_PIXELS * rows.stream.units_per_pixel;
    const size_t last = end > rows.row_units + shift ? end - rows.row_units - shift : begin;
    double best = 0;
    Interval best_interval{begin, begin};
    switch (unit_kind(rows.stream)) {
    case UNIT_BYTE:
        best_interval = kadane_of<UNIT_BYTE>(rows, begin, std::max(begin, last), best);
        break;
    case UNIT_WORD:
        best_interval = kadane_of<UNIT_WORD>(rows, begin, std::max(begin, last), best);
        break;
    default:
        best_interval = kadane_of<UNIT_FIELD>(rows, begin, std::max(begin, last), best);
    }
    const Interval core = without_rough_ends(
        rows,
        with_edge_rows(rows,
                       widened(rows, without_padded_ends(rows, trimmed(rows, best_interval, best)),
                               begin, end - rows.row_units - shift),
                       begin, end));
    return core.end > core.begin
               ? with_black_margins(rows, with_last_row_end(rows, core, end), begin, end)
               : core;
}

} // namespace

double unrelated_distance(const UnitStream &stream, size_t begin, size_t end) {
    return unrelated_pairs(stream, begin, end).distance;
}

RefinedRegion find_region(const UnitStream &stream, size_t begin, size_t end, size_t row_units) {
    RefinedRegion region{begin, 0, 0, 1, 1, 1};
    end = std::min(end, stream.count);
    const size_t step = stream.units_per_pixel;
    if (row_units <= ASIDE_PIXELS * step || end <= begin + 2 * row_units + ASIDE_PIXELS * step) {
        return region;
    }
    const Unrelated unrelated = unrelated_pairs(stream, begin, end);
    if (unrelated.distance <= 0) {
        return region;
    }
    const Rows rows{stream, row_units, unrelated.distance, unrelated.distance / 2,
                    unrelated.match_rate};
    const Interval matching = matching_core(rows, begin, end);
    if (matching.end <= matching.begin) {
        return region;
    }
    region.first_unit = matching.begin;
    // The region's last row is the one from the core's last unit, unless it ends in the zeros
    // after the picture (zero_tail.h).
    region.unit_count =
        without_zero_tail(stream, row_units, matching.begin, matching.end + row_units) -
        matching.begin;
    return region;
}

void measure_region(const UnitStream &stream, size_t row_units, RefinedRegion &region,
                    bool whole_pixel_lags) {
    if (region.unit_count == 0) {
        return;
    }
    const size_t step = stream.units_per_pixel;
    const size_t region_end = region.first_unit + region.unit_count;
    const double own_unrelated = unrelated_distance(stream, region.first_unit, region_end);
    if (own_unrelated <= 0) {
        return;
    }
    // The measures of the region need not see every unit of a large one.
    const size_t stride = std::max<size_t>(1, region.unit_count / METRIC_SAMPLES) | 1;
    const double down = mean_lag_distance(stream, region.first_unit, region_end, row_units, stride);
    region.score = std::clamp(1.0 - down / own_unrelated, 0.0, 1.0);
    // The row lag must beat the lags two pixels off, and a byte or up to four bytes off: data
    // read in pixels smaller than its own matches at any lag that is a whole number of its real
    // pixels, rows or not, but nearer pixels match better still. One pixel off is left out: in
    // a screenshot or a photo it matches nearly as well as the row itself.
    double nearest_off = 0;
    const size_t units_per_byte = std::max<size_t>(1, 8 / stream.unit_bits);
    const size_t byte_units = stream.unit_bits == 16 ? 0 : units_per_byte;
    const size_t shifts[] = {2 * step, byte_units, 2 * units_per_byte, 3 * byte_units,
                             4 * units_per_byte / (stream.unit_bits == 16 ? 2 : 1)};
    bool first = true;
    for (const size_t shift : shifts) {
        if (shift == 0 || shift == step || shift >= row_units ||
            (whole_pixel_lags && shift % step != 0)) {
            continue;
        }
        for (const size_t lag : {row_units - shift, row_units + shift}) {
            const double off =
                mean_lag_distance(stream, region.first_unit, region_end, lag, stride);
            nearest_off = first ? off : std::min(nearest_off, off);
            first = false;
        }
    }
    region.lag_contrast = nearest_off > 0 ? down / nearest_off : 1.0;
    region.across =
        mean_lag_distance(stream, region.first_unit, region_end, step, stride) / own_unrelated;
    region.prediction =
        mean_nearest_neighbour(stream, region.first_unit, region_end, row_units, stride) /
        own_unrelated;
}

RefinedRegion refine_region(const UnitStream &stream, size_t begin, size_t end, size_t row_units) {
    RefinedRegion region = find_region(stream, begin, end, row_units);
    measure_region(stream, row_units, region);
    return region;
}
