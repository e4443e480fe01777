#include "scan/region_filter.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"

namespace {

// Pixels the likeness of left neighbours looks at, at most (every so many of a large region).
constexpr size_t ACROSS_SAMPLES = 1 << 16;
// A region whose pixels differ from their left neighbours by more than this share of what
// pixels drawn apart differ by is data in rows, not a picture: a table of records or machine
// code, whose fields line up from one record to the next but not along one. A 1-bit picture
// is runs of bits, so that the share is lower there; a texture's pixels of more levels may
// vary at every step.
constexpr double MAX_ACROSS_ONE_BIT = 0.4;
constexpr double MAX_ACROSS = 0.75;

// The region's units from its first whole unit.
UnitStream region_units(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t skip = region.bit != 7 ? 1 : 0;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    const uint64_t begin = std::min<uint64_t>(region.offset + skip, end);
    return unit_stream(bytes + begin, end - begin, region.format);
}

} // namespace

double left_likeness(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const UnitStream stream = region_units(bytes, length, region);
    const size_t step = stream.units_per_pixel;
    if (stream.count <= step) {
        return 1.0;
    }
    const double unrelated = unrelated_distance(stream, 0, stream.count);
    if (unrelated <= 0) {
        return 0.0; // all alike: flat
    }
    const size_t stride = sample_stride(stream.count - step, ACROSS_SAMPLES);
    uint64_t total = 0;
    uint64_t count = 0;
    for (size_t i = 0; i + step < stream.count; i += stride, ++count) {
        total += unit_distance(stream, i, i + step);
    }
    return static_cast<double>(total) / static_cast<double>(count) / unrelated;
}

bool looks_like_rows_of_data(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const double limit = format_bits(region.format) == 1 ? MAX_ACROSS_ONE_BIT : MAX_ACROSS;
    return left_likeness(bytes, length, region) > limit;
}

std::vector<ScanRegion> without_false_regions(const uint8_t *bytes, size_t length,
                                              const std::vector<ScanRegion> &regions) {
    std::vector<ScanRegion> kept;
    kept.reserve(regions.size());
    for (const ScanRegion &region : regions) {
        if (!looks_like_rows_of_data(bytes, length, region)) {
            kept.push_back(region);
        }
    }
    return kept;
}
