// From the first pass's blocks to the stretches of the file worth a closer look: runs of
// blocks that read as a picture in some format, bridged over the few rough blocks a picture
// has (edges, text, noise) and over its plain areas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/pixel_formats.h"

// What the first pass keeps of one block.
struct BlockClass {
    uint16_t smooth; // formats in which the block reads as a picture
    uint16_t flat;   // formats in which all its pixels are alike
    uint16_t loose;  // formats in which it reads loosely smooth, as a texture's blocks do
    uint8_t phase16; // bit 0: the 1555 pixels begin at its byte 1; bit 1: the same for 565
    bool noise;      // it reads as compressed or random data in every format
};

struct Stretch {
    size_t begin, end;                    // bytes
    uint16_t formats;                     // formats in which some of its blocks read as a picture
    uint8_t phase16;                      // as in BlockClass, by the majority of its smooth blocks
    uint32_t smooth_blocks[FORMAT_COUNT]; // its blocks that read as a picture, by format
    // The bytes the regions found in it may reach past its ends: all the file, but for a part
    // of a stretch beside a region found in it, which ends at that region.
    size_t reach_begin = 0;
    size_t reach_end = SIZE_MAX;
};

BlockClass classify_block(const uint8_t *bytes, size_t length, uint16_t format_mask);

// The stretch of bytes [begin, end), its formats and votes counted anew from the blocks it
// covers: a part of a stretch beside a picture found in it.
Stretch part_of_stretch(const std::vector<BlockClass> &classes, size_t begin, size_t end);

// The stretches of a file of length bytes whose blocks (of SCAN_BLOCK_BYTES) are classes,
// in file order, each widened by a block on either side where the file allows.
std::vector<Stretch> find_stretches(const std::vector<BlockClass> &classes, size_t length);

// The runs of the stretch's blocks that read as a picture in format, bridged as a stretch's
// runs are, each widened by a block either side within the stretch.
struct BlockRun {
    size_t begin, end; // bytes
    unsigned blocks;   // of them that read as a picture in the format
};
std::vector<BlockRun> runs_within(const std::vector<BlockClass> &classes, const Stretch &stretch,
                                  uint16_t format);
