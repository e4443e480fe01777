#pragma once

#include <cstddef>
#include <cstdint>

// The rows of a region the refinement found unit_count units long, row_units a row, in units of
// unit_bits bits. A part row is counted as one: the refinement ends a picture early rather than
// late (its last row, matched by nothing below, stays out when it is weak). But not a part of
// less than a sixty-fourth of a row in pixels narrower than a byte: those few pixels are the first
// byte or two of the data after the picture, whose set or clear bits match the plain last row
// above them, and counted as a row they put the region's end a whole row past the picture's.
uint64_t rows_of_units(size_t unit_count, size_t row_units, unsigned unit_bits);
