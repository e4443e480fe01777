// Tables of numbers read as 32-bit pixels: a table of 32-bit numbers below 65536 has the two
// high bytes of every field zero, so that read as XRGB 8888 two of the four bytes of nearly
// every pixel are zero while the others vary, and its rows match one row on when the numbers
// rise slowly. A picture whose pixels show any colour has at most one byte of them (its unused
// or alpha byte) the same throughout; its dark pixels are dark in all channels alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// Whether the region, read in 32 bits, has two byte places of its pixels zero in nearly all of
// its pixels that are not zero throughout. False for other formats.
bool holds_short_number_fields(const uint8_t *bytes, size_t length, const ScanRegion &region);
