#include "scan/near_width.h"

#include "render/pixel_formats.h"
#include "scan/coding_cost.h"
#include "scan/own_width.h"

namespace {

// Pixels either side of the region's width looked at, and how many fewer bits the width the
// width finder ranks first over the region's own bytes must code them in.
constexpr uint32_t MAX_WIDTH_STEP = 2;
constexpr double NEAR_WIDTH_GAIN = 0.9;
// The width finder sees at most this much of the region, as of a stretch.
constexpr size_t NEAR_WINDOW_BYTES = 1 << 16;
// Pixels the cost looks at, at most.
constexpr uint64_t COST_SAMPLES = 1 << 15;

// Bits per bit of the region's whole bytes read at width, less its first and last rows.
double cost_at(const uint8_t *bytes, size_t length, const ScanRegion &region, uint32_t width) {
    return inner_coding_cost(bytes, length, region, width, COST_SAMPLES);
}

} // namespace

ScanRegion at_near_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         const ScanOptions &options) {
    const unsigned bits = format_bits(region.format);
    if (bits >= 8) {
        return region;
    }
    const uint32_t width = first_ranked_width(bytes, length, region, options, NEAR_WINDOW_BYTES);
    if (width == 0 || width == region.width || width + MAX_WIDTH_STEP < region.width ||
        width > region.width + MAX_WIDTH_STEP ||
        cost_at(bytes, length, region, width) >=
            NEAR_WIDTH_GAIN * cost_at(bytes, length, region, region.width)) {
        return region;
    }
    ScanRegion near = region;
    near.width = width;
    near.rows = region.length * 8 / (uint64_t{width} * bits);
    return near.rows >= options.min_rows ? near : region;
}
