// Pieces of one picture that the refinement found apart: it ends a region at a run of zeros
// longer than a black band inside a picture may be, and where the rows of a texture are only
// weakly alike; what is left beside a region is looked at again only when it is long. The
// rows beside a region, read in its format and at its width, are refined on their own, and a
// piece of them that matches row on row as a picture does, a few rows from the region at
// most, is joined to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scanner.h"

// The region of bytes[0, length) with the pieces of its reading joined to it that lie before
// and after it, a short gap of zeros or of a row or two between: the region reaches from the
// piece's first row, counted in whole rows from the region's own, to its last.
ScanRegion with_pieces_joined(const uint8_t *bytes, size_t length, const ScanRegion &region);
