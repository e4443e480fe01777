// Whether the bytes of a region show the grid of pixels several bytes wide. In a picture of
// 3-byte pixels the byte 3 places on is the same channel of the next pixel, more alike than the
// next byte (another channel), and how alike a byte is to the next depends on its place in the
// pixel (a gray picture stored in colour has equal channels and changes only from one pixel to
// the next); read a byte at a time at three times the width, a gray picture has every place
// alike. In a picture of 4-byte pixels the bytes two places apart are different channels (or
// a channel and the fourth byte), while a picture of 2-byte pixels read as 4-byte ones has its
// two halves alike.
#pragma once

#include <cstdint>

// Weighed distances of each byte to the next one and to the one a period on, summed by the
// byte's place modulo the period (2, 3 or 4), over blocks of the region whose bytes are more
// like those a row above than those a row and a half above (filler is like neither).
struct PlaceDistances {
    unsigned period;
    double to_next[4];
    double to_same[4];
};

PlaceDistances place_distances(const uint8_t *bytes, uint64_t length, uint64_t stride_bytes,
                               unsigned period);

// How clearly the places show pixels of a period's bytes: the unevenness of the distances to
// the next byte over the places ((largest - smallest) / mean, 0 when even) plus their mean
// against the mean distance a period on. Measured on real pictures over places of three bytes,
// gray ones stay below 1.5 or so, colour ones in 24 bits reach 2 and more (gray ones too: their
// channels are equal); 0 when nothing is summed.
double grid_clearness(const PlaceDistances &distances);

// For a period of 4: how unlike the two halves of the places are (the distances of places 0
// and 1 against those of 2 and 3, as a share of all of them). Measured on real pictures, 16-bit
// ones and gray ones of bytes stay below 0.6 (most below 0.2), 32-bit ones reach 0.78 and more.
double halves_unlike(const PlaceDistances &distances);
