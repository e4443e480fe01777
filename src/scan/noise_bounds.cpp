#include "scan/noise_bounds.h"

#include <algorithm>

#include "scan/block_stats.h"

Stretch within_noise_bounds(const std::vector<BlockClass> &classes, const Stretch &stretch) {
    Stretch bounded = stretch;
    if (stretch.end <= stretch.begin) {
        return bounded;
    }
    const size_t blocks = classes.size();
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
