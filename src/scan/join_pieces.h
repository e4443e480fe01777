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

#include "scan/scan_region.h"

// The region of bytes[0, length) with the pieces of its reading joined to it that lie before
// and after it: beyond a band of one to eight rows of zeros, the piece nearest the band; and
// then the strongest piece within 64 rows, one to 32 rows off, when the rows between match the
// row after them better than two pixels off (a texture's weakly alike rows, where the data
// beside a picture matches all alike). The region reaches from the first piece's first pixel
// to the last one's end, in whole rows.
ScanRegion with_pieces_joined(const uint8_t *bytes, size_t length, const ScanRegion &region);
