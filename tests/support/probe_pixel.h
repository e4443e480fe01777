// The pixel that fb_probe writes, so that a test can tell which frame it sees and whether
// each pixel landed at its place.
#pragma once

#include <cstdint>

// Frame number in the top byte, row and column below; devices with fewer bits per pixel
// keep the low bytes.
inline uint32_t probe_pixel(unsigned frame, unsigned x, unsigned y) {
    return (frame & 0xFFu) << 24 | (y & 0xFFFu) << 12 | (x & 0xFFFu);
}
