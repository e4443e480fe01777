// The tail of a region that runs on across a gap of zeros into other data by less than a row.
// A picture that ends on black rows, with padding after it, leaves the refinement nothing to
// stop at: its rows match on across the zeros, and a little way into the data beyond, until
// that data fails them. What lies past the zeros is then too short for a row of the picture's
// own, and the region is cut back into the zeros, where the black margins are judged again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length) cut back to whole rows ending within the last run of zeros
// of at least a row in it, when less than a row of its bytes lie after that run; as it is
// otherwise (and for rows that do not fill whole bytes).
ScanRegion without_tail_past_zeros(const uint8_t *bytes, size_t length, const ScanRegion &region);

// The region of bytes[0, length) without its first row when that row holds other data and
// then the first zeros of a run of at least a row: the region then begins in the zeros, on
// its rows' phase, and its black margins are judged again there.
ScanRegion without_head_before_zeros(const uint8_t *bytes, size_t length, const ScanRegion &region);
