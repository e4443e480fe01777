#include "widths/byte_grid.h"

#include <algorithm>
#include <cstdlib>

constexpr uint64_t GRID_BLOCK_BYTES = 64;
// At most this many blocks, spread evenly over the region.
constexpr uint64_t GRID_BLOCKS = 2048;
// How much closer a block's bytes must be to those a row above than to those a row and a half
// above before it counts: random bytes, text and code reach about as close to either.
constexpr double ROW_MARGIN = 0.3;

// 0 for filler, approaching 1 for the rows of a picture.
static double row_weight(const uint8_t *bytes, uint64_t first, uint64_t stride) {
    const uint64_t far = stride + stride / 2;
    int up = 0;
    int away = 0;
    for (uint64_t i = first; i < first + GRID_BLOCK_BYTES; ++i) {
        up += std::abs(bytes[i] - bytes[i - stride]);
        away += std::abs(bytes[i] - bytes[i - far]);
    }
    if (away == 0) {
        return 0.0;
    }
    return std::max(0.0, 1.0 - static_cast<double>(up) / away - ROW_MARGIN);
}

PlaceDistances place_distances(const uint8_t *bytes, uint64_t length, uint64_t stride_bytes,
                               unsigned period) {
    PlaceDistances distances{period, {}, {}};
    const uint64_t reach = stride_bytes + stride_bytes / 2;
    if (stride_bytes == 0 || length < reach + GRID_BLOCK_BYTES) {
        return distances;
    }
    const uint64_t span = length - reach - GRID_BLOCK_BYTES;
    const uint64_t step = std::max<uint64_t>(GRID_BLOCK_BYTES, span / GRID_BLOCKS);
    for (uint64_t first = reach; first <= reach + span; first += step) {
        const double weight = row_weight(bytes, first, stride_bytes);
        if (weight <= 0.0) {
            continue;
        }
        // The byte a period on stays inside the block.
        for (uint64_t i = first; i + period < first + GRID_BLOCK_BYTES; ++i) {
            const int byte = bytes[i];
            const auto place = static_cast<unsigned>(i % period);
            distances.to_next[place] += weight * std::abs(byte - bytes[i + 1]);
            distances.to_same[place] += weight * std::abs(byte - bytes[i + period]);
        }
    }
    return distances;
}

double grid_clearness(const PlaceDistances &distances) {
    double least = distances.to_next[0];
    double most = distances.to_next[0];
    double next = 0.0;
    double same = 0.0;
    for (unsigned place = 0; place < distances.period; ++place) {
        least = std::min(least, distances.to_next[place]);
        most = std::max(most, distances.to_next[place]);
        next += distances.to_next[place];
        same += distances.to_same[place];
    }
    if (next <= 0.0 || same <= 0.0) {
        return 0.0;
    }
    return (most - least) * distances.period / next + next / same;
}

double halves_unlike(const PlaceDistances &distances) {
    double total = 0.0;
    double unlike = 0.0;
    for (unsigned place = 0; place < 4; ++place) {
        total += distances.to_next[place] + distances.to_same[place];
    }
    for (unsigned place = 0; place < 2; ++place) {
        unlike += std::abs(distances.to_next[place] - distances.to_next[place + 2]) +
                  std::abs(distances.to_same[place] - distances.to_same[place + 2]);
    }
    return total > 0.0 ? 2.0 * unlike / total : 0.0;
}
