// Where a picture's last row ends. The refinement follows whole rows from wherever its sum of
// gains happened to begin, often a part of a row into the picture, and the last row it counts
// ends as far into the picture's last row: a part row counts as a whole one only when the
// units after the region's end carry on from the row above them, as the rest of the picture's
// last row does, where the data after a picture is as unlike its last row as unrelated units
// are.
#pragma once

#include <cstddef>

#include "scan/pixel_units.h"

// The end of the region whose last row ends at unit region_end of stream, in rows of row_units
// units, taken on by less than a row to where the units after it, each less unlike the unit a
// row back than half of unrelated (the mean difference of units drawn apart from the picture),
// gain the most; a unit of 0, or beside one, gains nothing (padding or black, a plain dark
// area as like the small numbers of a table). Not beyond end, and as it is in units narrower
// than a byte, whose few levels match data by chance too often.
size_t last_row_end(const UnitStream &stream, size_t row_units, double unrelated, size_t region_end,
                    size_t end);
