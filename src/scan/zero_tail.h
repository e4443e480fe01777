// Where a region in pixels narrower than a byte ends when it ends in the zeros after a picture.
// The refinement takes in a picture's plain last rows up to a row at a time, and a row that
// holds the last pixels of the picture and then the zeros an archive pads with reads as plain
// as a black one; counted from a start found a few pixels into the picture, that row puts the
// region's end a row or more past the picture's. Zeros that run on past the region's end for
// a row or more are padding, not the picture's black, and the region ends at its last unit
// that is not 0.
#pragma once

#include <cstddef>

#include "scan/pixel_units.h"

// The end of the region of units [first, end) of stream, in rows of row_units units: end itself
// unless the units from the last one that is not 0 to a row past end are all zeros (and the
// stream reaches that far), and unless the stream's units are a byte or wider.
size_t without_zero_tail(const UnitStream &stream, size_t row_units, size_t first, size_t end);
