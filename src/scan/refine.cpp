#include "scan/refine.h"

#include <algorithm>
#include <cstdint>

namespace {

// Pairs drawn for the level of unrelated units: enough for a steady mean, few enough to be
// cheap beside the pass over the region.
constexpr size_t UNRELATED_SAMPLES = 4096;
// The exact edge inside a row: the first of this many mismatching units in a row.
constexpr size_t EDGE_MISMATCHES = 3;
// The lags the row lag is compared with: this many pixels either side of it.
constexpr size_t ASIDE_PIXELS = 4;
// The core's toll per unit, against gains of -1 to 1.
constexpr double CORE_TOLL = 0.05;
// What the ends of the core may hold and still be trimmed off.
constexpr double TRIM_GAIN = 2.0;
// A whole row next to the core joins it when its units gain this much on average.
constexpr double ROW_GAIN = 0.3;

// Mean difference between each unit of [begin, end) and the unit lag further on.
double mean_lag_distance(const UnitStream &stream, size_t begin, size_t end, size_t lag) {
    if (end <= begin + lag) {
        return 0;
    }
    uint64_t total = 0;
    for (size_t i = begin; i + lag < end; ++i) {
        total += unit_distance(stream, i, i + lag);
    }
    return static_cast<double>(total) / static_cast<double>(end - begin - lag);
}

// Mean difference of each unit (below the first row) from the nearer of its left and upper
// neighbours: small where both the format and the width are right.
double mean_nearest_neighbour(const UnitStream &stream, size_t begin, size_t end,
                              size_t row_units) {
    if (end <= begin + row_units) {
        return 0;
    }
    const size_t left = stream.units_per_pixel;
    uint64_t total = 0;
    for (size_t i = begin + row_units; i < end; ++i) {
        total += std::min(unit_distance(stream, i, i - left), unit_distance(stream, i, i - row_units));
    }
    return static_cast<double>(total) / static_cast<double>(end - begin - row_units);
}

struct Interval {
    size_t begin, end; // units whose unit one row on matches them
};

// How much closer a is to b than to c, -1 to 1 whatever the format's scale, 0 where the two
// differences are the same; 0 on average where they are alike, as in data without rows.
double closer(double down, double aside) {
    return down + aside > 0 ? (aside - down) / (aside + down) : 0.0;
}

// How much closer unit i is to the unit a row on than to those a few pixels before and after
// that one. Both sides count, so that the mere likeness of near neighbours, which a picture
// has along its rows too, gives nothing at a lag that is not its row.
double unit_gain(const UnitStream &stream, size_t i, size_t row_units) {
    const size_t shift = ASIDE_PIXELS * stream.units_per_pixel;
    const double down = unit_distance(stream, i, i + row_units);
    return (closer(down, unit_distance(stream, i, i + row_units - shift)) +
            closer(down, unit_distance(stream, i, i + row_units + shift))) /
           2;
}

struct Rows {
    const UnitStream &stream;
    size_t row_units;
    double threshold; // a unit matches the one below when they differ by less
};

unsigned down_distance(const Rows &rows, size_t i) {
    return unit_distance(rows.stream, i, i + rows.row_units);
}

// A unit's gain less the toll. Zeros pay it too: runs of zeros are what an archive pads with.
double core_gain(const Rows &rows, size_t i) {
    const double gain = unit_gain(rows.stream, i, rows.row_units);
    if (gain != 0) {
        return gain - CORE_TOLL;
    }
    return unit_is_zero(rows.stream, i) && unit_is_zero(rows.stream, i + rows.row_units)
               ? -CORE_TOLL
               : 0.0;
}

// Kadane's interval, less what it took in at either end for almost nothing: the filler just
// before a plain picture stays out, rather than joining on a random walk that ended above 0.
Interval trimmed(const Rows &rows, Interval interval) {
    double total = 0;
    for (size_t i = interval.begin; i < interval.end; ++i) {
        total += core_gain(rows, i);
    }
    double prefix = 0;
    size_t begin = interval.begin;
    for (size_t i = interval.begin; i < interval.end; ++i) {
        prefix += core_gain(rows, i);
        if (prefix <= TRIM_GAIN) {
            begin = i + 1;
        }
        if (prefix > TRIM_GAIN + total / 2) {
            break;
        }
    }
    double suffix = 0;
    size_t end = interval.end;
    for (size_t i = interval.end; i > begin; --i) {
        suffix += core_gain(rows, i - 1);
        if (suffix <= TRIM_GAIN) {
            end = i - 1;
        }
        if (suffix > TRIM_GAIN + total / 2) {
            break;
        }
    }
    return begin < end ? Interval{begin, end} : interval;
}

// Kadane's best sum, over the units, of how much closer each unit is to the one a row on than
// to those a few pixels either side of it: near 0 in data without rows (random, text, code,
// tables, zeros alike, so no threshold of its own is needed), clearly positive in a picture.
// The lags differ little, so that data beside a picture gains nothing from the picture's
// being nearer to one lag than to another. A small toll per unit keeps the sum from
// wandering into the data around the picture. Units as near to one as to the other count
// nothing: runs of one value, and bands that change from row to row but not along the row,
// neither make nor break the core.
Interval matching_core(const Rows &rows, size_t begin, size_t end) {
    const size_t shift = ASIDE_PIXELS * rows.stream.units_per_pixel;
    double best = 0;
    Interval best_interval{begin, begin};
    double current = 0;
    size_t current_begin = begin;
    for (size_t i = begin; i + rows.row_units + shift < end; ++i) {
        const double gain = core_gain(rows, i);
        if (current <= 0) {
            current = 0;
            current_begin = i;
        }
        current += gain;
        if (current > best) {
            best = current;
            best_interval = {current_begin, i + 1};
        }
    }
    return trimmed(rows, best_interval);
}

// Sum of the gains of the core over units [first, first + count).
double gain_of(const Rows &rows, size_t first, size_t count) {
    double total = 0;
    for (size_t i = first; i < first + count; ++i) {
        total += unit_gain(rows.stream, i, rows.row_units);
    }
    return total;
}

// A row of one colour that is not all zero bits: a picture's own plain margin. Zeros are
// left out, being what an archive most often pads with.
bool is_margin_row(const Rows &rows, size_t first) {
    bool zero = true;
    const size_t step = rows.stream.units_per_pixel;
    for (size_t i = first; i < first + rows.row_units; ++i) {
        if (i + step < first + rows.row_units && unit_distance(rows.stream, i, i + step) != 0) {
            return false;
        }
        zero = zero && unit_is_zero(rows.stream, i);
    }
    return !zero;
}

bool rows_equal(const Rows &rows, size_t upper) {
    for (size_t i = upper; i < upper + rows.row_units; ++i) {
        if (down_distance(rows, i) != 0) {
            return false;
        }
    }
    return true;
}

// The core grows by whole rows that still gain (its rows where Kadane's toll cut it short),
// then over a plain margin of the picture's own, then unit by unit to the exact edge inside
// the row, where the units stop matching the row beside them.
Interval grown(const Rows &rows, Interval core, size_t begin, size_t end) {
    const size_t row = rows.row_units;
    const size_t last_start = end - row - ASIDE_PIXELS * rows.stream.units_per_pixel;
    const double least_gain = ROW_GAIN * static_cast<double>(row);
    while (core.begin >= begin + row && gain_of(rows, core.begin - row, row) > least_gain) {
        core.begin -= row;
    }
    while (core.end + row <= last_start && gain_of(rows, core.end, row) > least_gain) {
        core.end += row;
    }
    // Margins: the rows above the core's first, and below the region's last, that are plain.
    if (core.begin >= begin + row && is_margin_row(rows, core.begin - row)) {
        core.begin -= row;
        while (core.begin >= begin + row && rows_equal(rows, core.begin - row)) {
            core.begin -= row;
        }
    }
    if (core.end + 2 * row <= end && is_margin_row(rows, core.end + row)) {
        core.end += row;
        while (core.end + 2 * row <= end && rows_equal(rows, core.end)) {
            core.end += row;
        }
    }
    const size_t walk_begin = core.begin > begin + row ? core.begin - row : begin;
    for (size_t i = core.begin, misses = 0; i > walk_begin && misses < EDGE_MISMATCHES;) {
        --i;
        misses = down_distance(rows, i) < rows.threshold ? 0 : misses + 1;
        if (misses == 0) {
            core.begin = i;
        }
    }
    const size_t walk_end = std::min(end - row, core.end + row);
    for (size_t i = core.end, misses = 0; i < walk_end && misses < EDGE_MISMATCHES; ++i) {
        misses = down_distance(rows, i) < rows.threshold ? 0 : misses + 1;
        if (misses == 0) {
            core.end = i + 1;
        }
    }
    return core;
}

} // namespace

double unrelated_distance(const UnitStream &stream, size_t begin, size_t end) {
    const size_t n = end - begin;
    if (n < 2) {
        return 0;
    }
    // Pairs at random: a simple generator is enough.
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    uint64_t total = 0;
    for (size_t k = 0; k < UNRELATED_SAMPLES; ++k) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const size_t i = begin + static_cast<size_t>((state >> 33) % n);
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const size_t j = begin + static_cast<size_t>((state >> 33) % n);
        total += unit_distance(stream, i, j);
    }
    return static_cast<double>(total) / UNRELATED_SAMPLES;
}

RefinedRegion refine_region(const UnitStream &stream, size_t begin, size_t end, size_t row_units) {
    RefinedRegion region{begin, 0, 0, 1, 1, 1};
    end = std::min(end, stream.count);
    const size_t step = stream.units_per_pixel;
    if (row_units <= ASIDE_PIXELS * step || end <= begin + 2 * row_units + ASIDE_PIXELS * step) {
        return region;
    }
    const double unrelated = unrelated_distance(stream, begin, end);
    if (unrelated <= 0) {
        return region;
    }
    const Rows rows{stream, row_units, unrelated / 2};
    const Interval core = matching_core(rows, begin, end);
    if (core.end <= core.begin) {
        return region;
    }
    const Interval matching = grown(rows, core, begin, end);
    region.first_unit = matching.begin;
    region.unit_count = matching.end - matching.begin + row_units;
    const size_t region_end = region.first_unit + region.unit_count;
    const double own_unrelated = unrelated_distance(stream, region.first_unit, region_end);
    const double down = mean_lag_distance(stream, region.first_unit, region_end, row_units);
    region.score = own_unrelated > 0 ? std::clamp(1.0 - down / own_unrelated, 0.0, 1.0) : 0.0;
    const double off_by_one =
        std::min(mean_lag_distance(stream, region.first_unit, region_end, row_units + step),
                 mean_lag_distance(stream, region.first_unit, region_end, row_units - step));
    region.lag_contrast = off_by_one > 0 ? down / off_by_one : 1.0;
    region.across = own_unrelated > 0 ? mean_lag_distance(stream, region.first_unit, region_end,
                                                          step) /
                                            own_unrelated
                                      : 1.0;
    region.prediction =
        own_unrelated > 0
            ? mean_nearest_neighbour(stream, region.first_unit, region_end, row_units) /
                  own_unrelated
            : 1.0;
    return region;
}
