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
// costed closely only when it codes within this factor of the region's width so. Rows at
// either end of a region of so many rows that it leaves out (they may hold the data beside
// the picture).
constexpr uint64_t COST_SAMPLES = 1 << 15;
constexpr uint64_t ROUGH_COST_SAMPLES = 1 << 11;
constexpr double ROUGH_COST_SPREAD = 1.1;
constexpr uint64_t TRIM_ROWS = 2;
constexpr uint64_t MIN_TRIMMED_ROWS = 12;

// Bits per bit of the region's bytes in its reading, less its first and last rows.
double inner_cost(const uint8_t *bytes, size_t length, const ScanRegion &region, uint64_t samples) {
    const uint64_t row_bytes = (uint64_t{region.width} * format_bits(region.format) + 7) / 8;
    const uint64_t trim = region.rows >= MIN_TRIMMED_ROWS ? TRIM_ROWS * row_bytes : 0;
    const uint64_t begin = region.offset + (region.bit != 7 ? 1 : 0) + trim;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    if (end <= begin + trim) {
        return 1.0;
    }
    return coding_cost(bytes + begin, end - trim - begin, region.format, region.width, samples);
}

} // namespace

ScanRegion at_half_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         const ScanOptions &options) {
    if (region.width % 2 != 0 || region.width / 2 < options.min_width) {
        return region;
    }
    ScanRegion half = region;
    half.width = region.width / 2;
    half.rows = region.rows * 2;
    if (inner_cost(bytes, length, half, ROUGH_COST_SAMPLES) >=
            ROUGH_COST_SPREAD * inner_cost(bytes, length, region, ROUGH_COST_SAMPLES) ||
        inner_cost(bytes, length, half, COST_SAMPLES) >=
            HALF_WIDTH_GAIN * inner_cost(bytes, length, region, COST_SAMPLES)) {
        return region;
    }
    const UnitStream stream = region_units(bytes, length, half);
    if (stream.count == 0) {
        return region;
    }
    const size_t row_units = uint64_t{half.width} * format_bits(half.format) / stream.unit_bits;
    return strip_parts(stream, row_units, 2, options.min_rows) < 2 ? half : region;
}
