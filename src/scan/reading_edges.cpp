#include "scan/reading_edges.h"

#include <algorithm>
#include <cstdint>

#include "render/pixel_formats.h"

namespace {

// How far an edge may move, in rows: further, the rows followed again ran on into another
// picture or the data beside it, which the other reading had kept out.
constexpr uint64_t MAX_MOVED_ROWS = 4;

uint64_t apart(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

bool may_find_edges_again(uint16_t format) {
    return format_bits(format) >= 8;
}

ScanRegion with_edges_found_again(const ScanRegion &chosen, const ScanRegion &found_again) {
    if (!may_find_edges_again(chosen.format) || found_again.format != chosen.format ||
        found_again.width != chosen.width || found_again.length == 0) {
        return chosen;
    }
    const unsigned bits = format_bits(chosen.format);
    const uint64_t row_bytes = (uint64_t{chosen.width} * bits + 7) / 8;
    const uint64_t pixel_bytes = std::max(1U, bits / 8);
    // Only its edges move: a region whose reading was marked unreported (a score of 0, such as
    // a strip's frame read at one frame's width) stays so.
    ScanRegion moved = found_again;
    moved.score = chosen.score;
    const uint64_t end = moved.offset + moved.length;
    // The nearer start in the chosen phase of the pixels.
    const uint64_t shift =
        (moved.offset % pixel_bytes + pixel_bytes - chosen.offset % pixel_bytes) % pixel_bytes;
    if (shift * 2 <= pixel_bytes) {
        moved.offset -= std::min(moved.offset, shift);
    } else {
        moved.offset += pixel_bytes - shift;
    }
    if (moved.offset >= end) {
        return chosen;
    }
    moved.length = end - moved.offset;
    const uint64_t limit = MAX_MOVED_ROWS * row_bytes;
    if (apart(moved.offset, chosen.offset) > limit ||
        apart(end, chosen.offset + chosen.length) > limit) {
        return chosen;
    }
    return moved;
}
