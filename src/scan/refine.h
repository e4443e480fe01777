// Where a picture of a known format and width begins and ends: the longest stretch in which
// each unit matches the unit one row further on better than two unrelated units would.
#pragma once

#include <cstddef>

#include "scan/pixel_units.h"

struct RefinedRegion {
    size_t first_unit;   // the picture's first unit, in the stream
    size_t unit_count;   // its units, up to the end of its last row
    double score;        // 0 to 1: how much closer a unit is to the one below than to any other
    double lag_contrast; // row-lag difference over that of the row lag one pixel off; < 1
    double prediction;   // difference of a unit from its nearer neighbour (left or up) over
                         // that of unrelated units: small when format and width are right
    double across;       // the same for the left neighbour alone: small when the format is
};

// The best region among units [begin, end) of stream for rows of row_units units, measured; a
// region of unit_count 0 when there is none.
RefinedRegion refine_region(const UnitStream &stream, size_t begin, size_t end, size_t row_units);

// The two steps of refine_region: where the region lies (its first_unit and unit_count, the
// measures left at their worst), and then its measures (score to prediction). A caller that
// widens the units looked at until the region stops growing measures only the last one.
RefinedRegion find_region(const UnitStream &stream, size_t begin, size_t end, size_t row_units);
// whole_pixel_lags: the row lag is checked against the lags whole pixels off only, not those
// a byte or a few off, which in true colour compare a channel with another one.
void measure_region(const UnitStream &stream, size_t row_units, RefinedRegion &region,
                    bool whole_pixel_lags = false);

// Mean difference of two units drawn apart from [begin, end): what unrelated units give.
double unrelated_distance(const UnitStream &stream, size_t begin, size_t end);
