#include "scan/number_fields.h"

#include <algorithm>
#include <array>

#include "render/pixel_formats.h"

namespace {

// The share of the pixels not zero throughout in which two byte places are both zero, and the
// fewest such pixels that tell.
constexpr double ZERO_PAIR_SHARE = 0.98;
constexpr uint64_t MIN_PIXELS = 64;
constexpr unsigned PIXEL_BYTES = 4;

} // namespace

bool holds_short_number_fields(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    if (format_bits(region.format) != 32) {
        return false;
    }
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    uint64_t pixels = 0;
    std::array<uint64_t, PIXEL_BYTES * PIXEL_BYTES> zero_pairs{}; // by the two places
    for (uint64_t at = region.offset; at + PIXEL_BYTES <= end; at += PIXEL_BYTES) {
        const uint8_t *pixel = bytes + at;
        if (std::all_of(pixel, pixel + PIXEL_BYTES, [](uint8_t byte) { return byte == 0; })) {
            continue;
        }
        ++pixels;
        for (unsigned first = 0; first < PIXEL_BYTES; ++first) {
            for (unsigned second = first + 1; second < PIXEL_BYTES; ++second) {
                zero_pairs[first * PIXEL_BYTES + second] +=
                    pixel[first] == 0 && pixel[second] == 0 ? 1 : 0;
            }
        }
    }
    const uint64_t most = *std::max_element(zero_pairs.begin(), zero_pairs.end());
    return pixels >= MIN_PIXELS &&
           static_cast<double>(most) >= ZERO_PAIR_SHARE * static_cast<double>(pixels);
}
