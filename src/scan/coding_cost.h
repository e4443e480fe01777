// How many bits a reading of a region needs to code its pixels, each channel predicted from
// its left and upper neighbours: the true format and width predict a picture best, so they
// code it in the fewest bits, whatever the size of their pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// Bits per bit of the bytes [0, length) read in format at width pixels a row from bit 7 of
// the first byte: about 1 for data the reading does not predict, less the better it does;
// 1 when the bytes hold fewer than two rows. About samples pixels are looked at, every so
// many of a large region.
double coding_cost(const uint8_t *bytes, size_t length, uint16_t format, uint32_t width,
                   uint64_t samples);
