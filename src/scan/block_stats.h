// The scanner's first pass: a cheap look at each block of the file that tells in which pixel
// formats the block would read as part of a picture, that is, with neighbouring pixels alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/pixel_formats.h"

// Bytes of one block of the first pass: small enough to see a picture of a few rows, big
// enough for its statistics to be steady.
constexpr size_t SCAN_BLOCK_BYTES = 256;

// For each format, the mean difference of neighbouring pixels over the mean difference of two
// pixels drawn independently from the same block: about 1 for data without order, well below
// 1 for pictures; FLAT_RATIO where all pixels of the block are alike in that format.
struct BlockSmoothness {
    float ratio[FORMAT_COUNT];
    uint8_t phase[FORMAT_COUNT]; // byte of the block at which whole pixels begin (16-bit only)
    bool noise; // bytes 1 to 4 apart differ as much as any two: compressed or random data
};

constexpr float FLAT_RATIO = -1.0F;
// Below this ratio a block counts as smooth in a format. Text read as 8-bit gray comes to
// 0.6 to 0.75, machine code to 0.6 and above in the narrow formats.
constexpr float SMOOTH_RATIO = 0.5F;
// Below this ratio a block may be part of a texture, whose pixels vary at nearly every step yet
// are clearly more like their neighbours than random bytes (0.45 to 0.75 in its own format).
constexpr float LOOSE_RATIO = 0.75F;

BlockSmoothness measure_block(const uint8_t *bytes, size_t length);
// What the measure of the formats narrower than a byte keeps of a run of bytes, so that two
// runs side by side are measured as one without looking at their bytes again: the histogram of
// their nibbles, the differences of neighbouring fields in each of those formats (formats 0 to
// 3), and the first and last byte.
struct NarrowCell {
    std::array<uint32_t, 16> nibbles;
    uint32_t neighbours[4];
    uint8_t first, last;
    uint32_t length;
};
NarrowCell measure_narrow_cell(const uint8_t *bytes, size_t length);
// The formats of format_mask narrower than a byte in which the bytes of two cells, one after
// the other, read as a picture, as smooth_formats of their measure_block gives, with no look
// at noise (random bytes read smooth in no format anyway).
uint16_t narrow_smooth_formats(const NarrowCell &before, const NarrowCell &after,
                               uint16_t format_mask);

// The formats of format_mask in which the block looks like a picture, and those in which it
// is flat.
uint16_t smooth_formats(const BlockSmoothness &smoothness, uint16_t format_mask);
uint16_t flat_formats(const BlockSmoothness &smoothness, uint16_t format_mask);
// The formats of format_mask in which the block reads as loosely smooth (below LOOSE_RATIO).
uint16_t loose_formats(const BlockSmoothness &smoothness, uint16_t format_mask);

// Mean |x - y| of two values drawn independently from a histogram of bins values 0..bins-1.
double mean_pair_difference(const uint32_t *histogram, unsigned bins);
