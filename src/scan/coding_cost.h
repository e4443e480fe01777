// How many bits a reading of a region needs to code its pixels, each channel predicted from
// its left and upper neighbours: the true format and width predict a picture best, so they
// code it in the fewest bits, whatever the size of their pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// Bits per bit of the bytes [0, length) read in format at width pixels a row from bit 7 of
// the first byte: about 1 for data the reading does not predict, less the better it does;
// 1 when the bytes hold fewer than two rows. About samples pixels are looked at, every so
// many of a large region.
double coding_cost(const uint8_t *bytes, size_t length, uint16_t format, uint32_t width,
                   uint64_t samples);

// Rows left out at either end of a region of at least MIN_INNER_ROWS rows when it is costed.
constexpr uint64_t COST_TRIM_ROWS = 2;
constexpr uint64_t MIN_INNER_ROWS = 12;

// The coding cost of the region's bytes of bytes[0, length) read at width pixels a row (its own
// width, or one near it), from its first whole byte, less its first and last COST_TRIM_ROWS
// rows, which may hold data beside the picture when the region's edges are a row off: data that
// no reading predicts costs so much more than a picture that a row of it would outweigh the
// picture's own difference between two readings. 1 when nothing is left.
double inner_coding_cost(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         uint32_t width, uint64_t samples);
