#include "scan/small_pictures.h"

#include <algorithm>
#include <cstdint>

#include "render/pixel_formats.h"

namespace {

// Regions of fewer bytes need a higher score.
constexpr uint64_t SMALL_REGION_BYTES = 2048;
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
// In pixels of a byte or more, an icon's rows (a busy drawing of a few hundred pixels, its
// lines of text or outlines a pixel or two thick) may match one row on at 0.35 only, where
// the pieces of data beside them that line up at such a width match far better or hardly at
// all. In 4 bits the same rows are half as many bytes, and the piece of a picture cut at its
// plain part reads as well.
constexpr unsigned WIDE_ICON_MIN_BITS = 8;
constexpr uint32_t WIDE_ICON_MAX_WIDTH = 48;
constexpr uint64_t WIDE_ICON_MAX_ROWS = 64;
constexpr double WIDE_ICON_SCORE = 0.35;

} // namespace

bool is_icon_shaped(uint16_t format, uint32_t width, uint64_t rows) {
    return format_bits(format) >= WIDE_ICON_MIN_BITS && width >= ICON_MIN_WIDTH &&
           width <= WIDE_ICON_MAX_WIDTH && rows <= WIDE_ICON_MAX_ROWS;
}

double least_reading_score(uint16_t format, uint32_t width, uint64_t rows, double base_score) {
    return is_icon_shaped(format, width, rows) ? std::min(base_score, WIDE_ICON_SCORE) : base_score;
}

double least_score(const ScanRegion &region, double base_score) {
    if (format_bits(region.format) >= ICON_MIN_BITS && region.width >= ICON_MIN_WIDTH) {
        return least_reading_score(region.format, region.width, region.rows, base_score);
    }
    if (region.length < SMALL_REGION_BYTES) {
        return SMALL_REGION_SCORE;
    }
    return region.length < MEDIUM_REGION_BYTES ? MEDIUM_REGION_SCORE : base_score;
}
