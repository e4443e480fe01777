#include "scan/gray_neighbours.h"

#include <algorithm>
#include <cstdlib>

#include "render/pixel_formats.h"

namespace {

// Channels this many levels apart at most are nearly equal; a region whose changing pixels
// are nearly gray in this share at least, and exactly gray in at most this share of those,
// holds gray neighbours. Gray pictures stored in true colour, and colour screenshots with a
// few gray shadows, have most of their nearly gray pixels exactly gray.
constexpr int NEAR_LEVELS = 2;
constexpr double NEAR_SHARE = 0.8;
constexpr double EXACT_OF_NEAR = 1.0 / 3;

} // namespace

bool holds_gray_neighbours(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const unsigned bits = format_bits(region.format);
    if (bits != 24 && bits != 32) {
        return false;
    }
    const unsigned pixel_bytes = bits / 8;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    uint64_t changing = 0;
    uint64_t near = 0;
    uint64_t exact = 0;
    for (uint64_t at = region.offset + pixel_bytes; at + pixel_bytes <= end; at += pixel_bytes) {
        const uint8_t *pixel = bytes + at;
        if (std::equal(pixel, pixel + pixel_bytes, pixel - pixel_bytes)) {
            continue;
        }
        ++changing;
        const int first = std::abs(pixel[0] - pixel[1]);
        const int second = std::abs(pixel[1] - pixel[2]);
        near += first <= NEAR_LEVELS && second <= NEAR_LEVELS ? 1 : 0;
        exact += first == 0 && second == 0 ? 1 : 0;
    }
    return changing > 0 &&
           static_cast<double>(near) >= NEAR_SHARE * static_cast<double>(changing) &&
           static_cast<double>(exact) <= EXACT_OF_NEAR * static_cast<double>(near);
}

bool holds_gray_neighbours_in_part(const uint8_t *bytes, size_t length, const ScanRegion &region,
                                   uint64_t parts) {
    if (holds_gray_neighbours(bytes, length, region)) {
        return true;
    }
    const uint64_t row_bytes = uint64_t{region.width} * format_bits(region.format) / 8;
    const uint64_t part_rows = parts > 0 ? region.rows / parts : 0;
    for (uint64_t k = 0; part_rows > 0 && k < parts; ++k) {
        ScanRegion part = region;
        part.offset = region.offset + k * part_rows * row_bytes;
        if (part.offset >= region.offset + region.length) {
            break;
        }
        part.rows = k + 1 == parts ? region.rows - k * part_rows : part_rows;
        part.length = std::min(part.rows * row_bytes, region.offset + region.length - part.offset);
        if (holds_gray_neighbours(bytes, length, part)) {
            return true;
        }
    }
    return false;
}
