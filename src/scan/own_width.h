// A second look at the width of a region read at a width so narrow for its many rows that
// its rows may be neighbouring pixels of a wider picture: a screenshot's plain areas match a
// few pixels on as well as a row on, and the width finder, asked about a stretch that holds
// more than the picture (a table or code beside it), may rank such a width first; the region
// then grows over the plain areas of the pictures beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The width the width finder ranks first over the region's bytes of bytes[0, length) in its
// format, up to window_bytes of them, within the options' widths; 0 when it ranks none.
uint32_t first_ranked_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                            const ScanOptions &options, size_t window_bytes);

// Whether region of bytes[0, length) has at least NARROW_ROWS_PER_PIXEL rows a pixel of its
// width and the width finder, asked about the region's own bytes in its format, ranks another
// width first that is not a multiple of it (which the reading has weighed already): that width.
bool other_own_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                     const ScanOptions &options, uint32_t &width);

// Whether the bytes of region code in fewer bits at its width than at narrow_width pixels a
// row: what lets rows that bear out only weakly at the region's own width stand (a gray
// screenshot in 24 bits matches a pixel or two off its row nearly as well as its row).
bool codes_better(const uint8_t *bytes, const ScanRegion &region, uint32_t narrow_width);
