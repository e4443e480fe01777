#include "scan/half_width.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/coding_cost.h"
#include "scan/pixel_units.h"
#include "scan/strip_width.h"

namespace {

// How many fewer bits half the width must code the region in.
constexpr double HALF_WIDTH_GAIN = 0.95;
// Pixels the cost looks at, at most; a rough first cost looks at fewer, and half the width is
// costed closely only when it codes within this factor of the region's width so.
constexpr uint64_t COST_SAMPLES = 1 << 15;
constexpr uint64_t ROUGH_COST_SAMPLES = 1 << 11;
constexpr double ROUGH_COST_SPREAD = 1.1;

} // namespace

ScanRegion at_half_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         const ScanOptions &options) {
    if (region.width % 2 != 0 || region.width / 2 < options.min_width) {
        return region;
    }
    ScanRegion half = region;
    half.width = region.width / 2;
    half.rows = region.rows * 2;
    const auto cost = [&](const ScanRegion &reading, uint64_t samples) {
        return inner_coding_cost(bytes, length, reading, reading.width, samples);
    };
    if (cost(half, ROUGH_COST_SAMPLES) >= ROUGH_COST_SPREAD * cost(region, ROUGH_COST_SAMPLES) ||
        cost(half, COST_SAMPLES) >= HALF_WIDTH_GAIN * cost(region, COST_SAMPLES)) {
        return region;
    }
    const UnitStream stream = region_units(bytes, length, half);
    if (stream.count == 0) {
        return region;
    }
    const size_t row_units = uint64_t{half.width} * format_bits(half.format) / stream.unit_bits;
    return strip_parts(stream, row_units, 2, options.min_rows) < 2 ? half : region;
}
