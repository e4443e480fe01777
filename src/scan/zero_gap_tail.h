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

// The region of bytes[0, length) cut back to the fewest whole rows that hold all its bytes
// other than zeros, when it ends in a row of zeros or more after a bright row (less than half
// zeros). A picture that fades into black owns the zeros below it; after a bright row they
// are most often padding that the rows matched on into, and the black margins, judged again,
// take in those that make whole rows with the region.
ScanRegion without_zero_foot(const uint8_t *bytes, size_t length, const ScanRegion &region);

// The region of bytes[0, length) without the whole rows of zeros it begins with, when a bright
// row follows them: the rows keep their phase, and the black margins, judged again, take in
// the zeros that make whole rows with the region.
ScanRegion without_zero_top(const uint8_t *bytes, size_t length, const ScanRegion &region);

// The region of bytes[0, length) with each of the above applied: its whole rows of zeros at
// either end after or before a bright row left out, then a short tail or head beyond a gap of
// zeros.
ScanRegion at_zero_gap_ends(const uint8_t *bytes, size_t length, const ScanRegion &region);
