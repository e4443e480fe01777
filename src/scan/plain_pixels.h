// The plain areas of a picture in true colour: a screenshot's background, frames and fills are
// runs of one pixel, where data that lines up in rows of three or four bytes, such as a table
// of rising numbers whose bytes step a little at every place, seldom repeats a whole pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// Of the region's pixels after its first, read in its format from its first byte, the share
// equal to the pixel before; 0 for pixels narrower than a byte and for a region of one pixel.
double plain_pixel_share(const uint8_t *bytes, size_t length, const ScanRegion &region);
