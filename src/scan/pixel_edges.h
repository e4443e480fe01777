// Where the pixels of a run of bytes begin, as the bytes' own changes show it: each channel
// byte is compared with the byte a pixel back, and the channels of one pixel change together
// when it differs from the pixel before, so that the places where the bytes go from matching
// the pixel before to differing from it, and back, fall at the first byte of a pixel. In gray
// bytes, one a pixel, the edges of a shape fall at any byte alike.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelEdges {
    uint64_t edges;       // bytes at which the comparison a pixel back turns, either way
    double concentration; // pixel_bytes times the share of those at the likeliest phase: 1 when
                          // they fall at every phase alike, pixel_bytes when at one only
    unsigned phase;       // that phase: the byte, counted from the first, where pixels begin
};

// The edges of bytes[0, length) read in pixels of pixel_bytes bytes (2 to 4).
PixelEdges pixel_edges(const uint8_t *bytes, size_t length, unsigned pixel_bytes);

struct ScanRegion;

// Whether the bytes of a region read in pixels of 8 bits or fewer change in whole pixels of
// pixel_bytes bytes (3 or 4): enough edges, clearly more of them at one phase than at the
// others, and for 4 bytes not at every other byte too, as the edges of 16-bit words are. Then
// phase is the byte at which its pixels begin, counted from its first whole byte.
bool changes_in_pixels(const uint8_t *bytes, size_t length, const ScanRegion &region,
                       unsigned pixel_bytes, unsigned &phase);
