/*
 * Uses the noise flags of fixed-size blocks to keep readings out of random data, by narrowing a
 * stretch's reach or by taking rows off a region. Block k starts at byte k * SCAN_BLOCK_BYTES, so
 * offsets become block indices by division.
 */
#include "scan/noise_bounds.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/block_stats.h"

Stretch within_noise_bounds(const std::vector<BlockClass> &classes, const Stretch &stretch) {
    Stretch bounded = stretch;
    if (stretch.end <= stretch.begin) {
        return bounded;
    }
    const size_t blocks = classes.size();
    // k is one past the block looked at, so that the unsigned count can end at 0. Blocks that
    // start before reach_begin are not looked at, so the reach is never widened here.
    for (size_t k = std::min(blocks, stretch.begin / SCAN_BLOCK_BYTES + 1);
         k > 0 && (k - 1) * SCAN_BLOCK_BYTES >= stretch.reach_begin; --k) {
        if (classes[k - 1].noise) {
            bounded.reach_begin = (k - 1) * SCAN_BLOCK_BYTES;
            break;
        }
    }
    for (size_t k = (stretch.end - 1) / SCAN_BLOCK_BYTES;
         k < blocks && k * SCAN_BLOCK_BYTES < stretch.reach_end; ++k) {
        if (classes[k].noise) {
            bounded.reach_end = std::max((k + 1) * SCAN_BLOCK_BYTES, stretch.end);
            break;
        }
    }
    return bounded;
}

namespace {

// Random bytes now and then read otherwise than as noise: a row of them is one whose blocks
// mostly do.
bool mostly_noise(const std::vector<BlockClass> &classes, uint64_t begin, uint64_t end) {
    // Rounded up at the start and down at the end: were blocks 100 bytes, a row from 150 to 420
    // would be judged by blocks 2 and 3.
    const size_t first = (begin + SCAN_BLOCK_BYTES - 1) / SCAN_BLOCK_BYTES;
    const size_t last = std::min<size_t>(classes.size(), end / SCAN_BLOCK_BYTES);
    if (first >= last) {
        return false;
    }
    size_t noise = 0;
    for (size_t k = first; k < last; ++k) {
        noise += classes[k].noise ? 1 : 0;
    }
    return noise * 4 >= (last - first) * 3;
}

} // namespace

ScanRegion without_noise_rows(const std::vector<BlockClass> &classes, ScanRegion region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    // Rows are taken off by moving offset, which counts whole bytes.
    if (row_bits % 8 != 0 || region.bit != 7) {
        return region;
    }
    const uint64_t row = row_bits / 8;
    // One row is left even when all are noise.
    while (region.rows > 1 && mostly_noise(classes, region.offset, region.offset + row)) {
        region.offset += row;
        region.length -= std::min(region.length, row);
        --region.rows;
    }
    while (region.rows > 1 && mostly_noise(classes, region.offset + (region.rows - 1) * row,
                                           region.offset + region.rows * row)) {
        --region.rows;
        // A length already short of its whole rows stays as it is.
        region.length = std::min(region.length, region.rows * row);
    }
    return region;
}
