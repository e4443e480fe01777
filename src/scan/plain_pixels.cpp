/*
 * Walks the region once, comparing neighbouring pixels byte for byte, and returns the matching
 * fraction.
 */
#include "scan/plain_pixels.h"

#include <algorithm>

#include "render/pixel_formats.h"

double plain_pixel_share(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const unsigned bits = format_bits(region.format);
    if (bits < 8) {
        return 0;
    }
    const unsigned pixel_bytes = bits / 8;
    // A region running past the data is cut at length.
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    uint64_t pixels = 0;
    uint64_t plain = 0;
    // A tail shorter than a pixel is left out: 10 bytes of 3-byte pixels give two comparisons, at
    // 3 and 6.
    for (uint64_t at = region.offset + pixel_bytes; at + pixel_bytes <= end; at += pixel_bytes) {
        const uint8_t *pixel = bytes + at;
        ++pixels;
        plain += std::equal(pixel, pixel + pixel_bytes, pixel - pixel_bytes) ? 1 : 0;
    }
    return pixels > 0 ? static_cast<double>(plain) / static_cast<double>(pixels) : 0;
}
