// How many bits a format's reading of a region takes when each pixel is told from its
// neighbours on the left and in the row above: a picture's own format tells it in the fewest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A run of bytes of the region and how much it counts.
struct WeighedBlock {
    uint64_t first; // byte offset in the region
    double weight;
};

struct CodeLength {
    double bits;  // weighed bits spent
    double input; // weighed bits of pixels coded
};

// The region read in the format with rows of stride_bits bits, over the blocks of block_bytes
// bytes: each pixel whose bits lie in a block and whose neighbour above on the left lies in the
// region is coded by a simple adaptive coder, its bits counted by the block's weight.
CodeLength code_length(const uint8_t *bytes, uint16_t format, uint64_t stride_bits,
                       const WeighedBlock *blocks, size_t count, uint64_t block_bytes);

// The median predictor of a pixel from its left, upper and upper left neighbours: the left or
// upper one across an edge, else the plane through the three.
inline int median_prediction(int left, int up, int up_left) {
    if (up_left >= std::max(left, up)) {
        return std::min(left, up);
    }
    if (up_left <= std::min(left, up)) {
        return std::max(left, up);
    }
    return left + up - up_left;
}
