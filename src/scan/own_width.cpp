#include "scan/own_width.h"

#include <algorithm>
#include <vector>

#include "scan/coding_cost.h"
#include "widths/width_finder.h"

namespace {

// A region of more rows than this many times its width in pixels is narrow enough for its
// rows to be worth a second look at their own width.
constexpr uint64_t NARROW_ROWS_PER_PIXEL = 16;
// The width finder sees at most this much of the region, as of a stretch.
constexpr size_t OWN_WINDOW_BYTES = 1 << 20;
// Pixels the coding cost of either reading looks at, at most.
constexpr uint64_t OWN_COST_SAMPLES = 1 << 15;

} // namespace

uint32_t first_ranked_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                            const ScanOptions &options, size_t window_bytes) {
    if (region.offset >= length) {
        return 0;
    }
    const WidthQuery query{bytes + region.offset,
                           std::min<size_t>({region.length, length - region.offset, window_bytes}),
                           region.bit,
                           static_cast<uint16_t>(1U << region.format),
                           options.min_width,
                           options.max_width,
                           1};
    const std::vector<WidthCandidate> ranked = rank_widths(query);
    return ranked.empty() ? 0 : ranked.front().width;
}

bool other_own_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                     const ScanOptions &options, uint32_t &width) {
    if (region.width == 0 || region.rows < NARROW_ROWS_PER_PIXEL * region.width ||
        region.offset >= length || region.length > length - region.offset) {
        return false;
    }
    const uint32_t first = first_ranked_width(bytes, length, region, options, OWN_WINDOW_BYTES);
    if (first == 0 || first % region.width == 0) {
        return false;
    }
    width = first;
    return true;
}

bool codes_better(const uint8_t *bytes, const ScanRegion &region, uint32_t narrow_width) {
    // From the first whole byte, as the readings' costs are compared elsewhere.
    const uint64_t skip = region.bit != 7 ? 1 : 0;
    if (region.length <= skip) {
        return false;
    }
    const uint8_t *first = bytes + region.offset + skip;
    const size_t length = region.length - skip;
    return coding_cost(first, length, region.format, region.width, OWN_COST_SAMPLES) <
           coding_cost(first, length, region.format, narrow_width, OWN_COST_SAMPLES);
}
