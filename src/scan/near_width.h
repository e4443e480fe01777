// A picture in pixels smaller than a byte whose rows end within a byte is often read at a width
// a pixel or two off its own: a reading in whole bytes a row (8-bit gray at a twentieth of
// 159 1-bit pixels' 20 bytes) read again in the smaller pixels over the same rows keeps that
// row, and each row of the picture is then a pixel or two further along than the one above, a
// slant the refinement hardly sees in a plain picture. At its own width each pixel's upper
// neighbour is the one above it, and the picture codes in clearly fewer bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length) in 1, 2 or 4 bits at the width a pixel or two either side of
// its own at which it codes in the fewest bits, when that is clearly fewer (by 10 %) than at
// its own; the region itself otherwise and in larger pixels.
ScanRegion at_near_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         const ScanOptions &options);
