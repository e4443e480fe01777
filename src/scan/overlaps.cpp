#include "scan/overlaps.h"

#include <algorithm>
#include <iterator>

#include "render/pixel_formats.h"

namespace {

// Rows a region may lose at its ends to better regions it overlaps: the refinement ends a
// picture within a row or so of its edge, and more than that is a region of another reading
// across the neighbour, not the picture's own rows beside it.
constexpr uint64_t MAX_CUT_ROWS = 2;

// The bytes of [begin, end) that no region of kept reaches into from either side.
struct Span {
    uint64_t begin, end;
};

Span uncovered_middle(const std::map<uint64_t, ScanRegion> &kept, uint64_t begin, uint64_t end) {
    Span span{begin, end};
    auto next = kept.lower_bound(begin);
    if (next != kept.begin()) {
        const ScanRegion &before = std::prev(next)->second;
        span.begin = std::max(span.begin, before.offset + before.length);
    }
    if (next != kept.end() && next->first < span.end) {
        span.end = next->first;
    }
    return span;
}

} // namespace

bool clear_of(const std::map<uint64_t, ScanRegion> &kept, const ScanRegion &region) {
    const Span span = uncovered_middle(kept, region.offset, region.offset + region.length);
    return span.begin == region.offset && span.end == region.offset + region.length;
}

bool cut_clear_of(const std::map<uint64_t, ScanRegion> &kept, uint32_t min_rows,
                  ScanRegion &region) {
    const Span span = uncovered_middle(kept, region.offset, region.offset + region.length);
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t first_bit = 7U - region.bit;
    if (span.end <= span.begin || row_bits == 0) {
        return false;
    }
    // Whole rows off either end; off the start only where rows are whole bytes, so that the
    // first pixel keeps its bit.
    uint64_t rows_before = 0;
    if (span.begin > region.offset) {
        if (row_bits % 8 != 0) {
            return false;
        }
        rows_before = ((span.begin - region.offset) * 8 + row_bits - 1) / row_bits;
    }
    const uint64_t bits_to_end = (span.end - region.offset) * 8;
    const uint64_t rows_to_end =
        bits_to_end > first_bit ? std::min(region.rows, (bits_to_end - first_bit) / row_bits) : 0;
    if (rows_to_end < rows_before + min_rows ||
        rows_before + (region.rows - rows_to_end) > MAX_CUT_ROWS) {
        return false;
    }
    ScanRegion cut = region;
    cut.offset += rows_before * row_bits / 8;
    cut.rows = rows_to_end - rows_before;
    cut.length = (first_bit + cut.rows * row_bits + 7) / 8;
    if (cut.offset + cut.length > span.end) {
        return false;
    }
    region = cut;
    return true;
}
