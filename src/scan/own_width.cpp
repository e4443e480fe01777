#include "scan/own_width.h"

#include <algorithm>
#include <vector>

#include "widths/width_finder.h"

namespace {

// A region of more rows than this many times its width in pixels is narrow enough for its
// rows to be worth a second look at their own width.
constexpr uint64_t NARROW_ROWS_PER_PIXEL = 16;
// The width finder sees at most this much of the region, as of a stretch.
constexpr size_t OWN_WINDOW_BYTES = 1 << 20;

} // namespace

bool other_own_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                     const ScanOptions &options, uint32_t &width) {
    if (region.width == 0 || region.rows < NARROW_ROWS_PER_PIXEL * region.width ||
        region.offset >= length || region.length > length - region.offset) {
        return false;
    }
    const WidthQuery query{bytes + region.offset,
                           std::min<size_t>(region.length, OWN_WINDOW_BYTES),
                           region.bit,
                           static_cast<uint16_t>(1U << region.format),
                           options.min_width,
                           options.max_width,
                           1};
    const std::vector<WidthCandidate> ranked = rank_widths(query);
    if (ranked.empty() || ranked.front().width % region.width == 0) {
        return false;
    }
    width = ranked.front().width;
    return true;
}
