#include "scan/small_pictures.h"

#include <cstdint>

#include "render/pixel_formats.h"

namespace {

// Regions of fewer bytes need a higher score.
constexpr uint64_t SMALL_REGION_BYTES = 1024;
constexpr double SMALL_REGION_SCORE = 0.7;
constexpr uint64_t MEDIUM_REGION_BYTES = 4096;
constexpr double MEDIUM_REGION_SCORE = 0.5;
// Icons of 16 to 48 pixels, in pixels of this many bits or more and at least this wide, are
// scored on a few hundred pixels, and they match their rows barely better than 0.4: but a
// piece of a larger picture that reads as one of them is rare, where it is common in pixels
// of one or two bits (whose rows are a few bytes, a piece of any picture's) and in rows of a
// few pixels (a multiple of the pixel size read as one pixel).
constexpr unsigned ICON_MIN_BITS = 4;
constexpr uint32_t ICON_MIN_WIDTH = 16;

} // namespace

double least_score(const ScanRegion &region, double base_score) {
    if (format_bits(region.format) >= ICON_MIN_BITS && region.width >= ICON_MIN_WIDTH) {
        return base_score;
    }
    if (region.length < SMALL_REGION_BYTES) {
        return SMALL_REGION_SCORE;
    }
    return region.length < MEDIUM_REGION_BYTES ? MEDIUM_REGION_SCORE : base_score;
}
