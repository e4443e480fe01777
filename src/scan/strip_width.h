// Strips of tiles or frames: a picture whose row holds a few parts side by side (a row of
// sprites, the frames of an animation) also lines up at the width of one part, and its parts
// are often more alike than a part's neighbouring rows, so that it codes best at that width.
// Read so, the rows as many apart as there are parts are the same part a row on, and match
// better than the rows one fewer or one more apart, which are other parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/pixel_units.h"
#include "scan/scan_region.h"

// How many rows of row_units units of stream make one row of the strip they belong to: the
// fewest, from 2 up to max_parts, whose lag matches clearly better than the lags a row either
// side of it, while the strip keeps at least min_rows rows; 1 when there is none.
size_t strip_parts(const UnitStream &stream, size_t row_units, size_t max_parts, size_t min_rows);

// The region wide, a strip found again from the region narrow of one tile's width, less its
// whole rows that begin more than half a row of it before narrow or end more than half a row
// after it: the rows of one tile end where the strip does (a tile's row is a short step), and
// beyond them lies data that a long row of the strip takes in by its plain areas and zeros.
// Rows of whole bytes only, so that the first pixel keeps its bit.
ScanRegion within_rows_of(ScanRegion wide, const ScanRegion &narrow);

// The same, except that wide keeps its rows after narrow while each holds zero bytes (in
// bytes[0, wide's end)) no more often than its bytes within narrow do, by five points at
// most: the rows of one tile, a short step, may end well inside the strip (a strip of 32
// icons a row), where the data that a long row takes in beyond a strip begins with padding.
ScanRegion within_tile_rows(const uint8_t *bytes, ScanRegion wide, const ScanRegion &narrow);

// The regions of bytes less those that lie inside another of the same format whose width is a
// multiple of theirs and whose rows read at their width show the parts of a strip (as
// strip_parts, at min_rows rows, or as alike_frame_rows, at half as many, its strip rows where
// the wider region's rows begin): a piece of a strip read at one part's width, too short to
// show the strip's row on its own, beside the strip found whole. Their order is kept.
std::vector<ScanRegion>
without_strip_pieces(const uint8_t *bytes, const std::vector<ScanRegion> &regions, size_t min_rows);
