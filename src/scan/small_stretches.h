// Stretches too short for the first pass's blocks: an icon of a few hundred bytes in pixels
// narrower than a byte fills half a block, whose other half, the data beside it, makes the
// block read rough in every format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_region.h"
#include "scan/stretches.h"

// How far past a small stretch its regions may reach, the nearest first: a small picture lies
// within a few hundred bytes of the pieces that read smooth, but a plain one may reach further.
inline constexpr size_t SMALL_REACH_BYTES[] = {1024, 4096};

// The runs of pieces of 64 bytes of the first pass's blocks (32 bytes apart), outside the
// regions found and the blocks of noise, that read smooth in a format of format_mask narrower
// than a byte, as stretches of at most 2 KiB widened by a piece either side; their regions may
// reach as far as the regions found either side. The pieces are looked at on so many threads.
std::vector<Stretch> small_stretches(const uint8_t *bytes, size_t length,
                                     const std::vector<BlockClass> &classes,
                                     const std::vector<ScanRegion> &found, uint16_t format_mask,
                                     unsigned threads);

// The regions read in a small stretch less those that are not pictures, as
// without_false_regions (region_filter.h) leaves them, but for one it reads in pixels half the
// size at twice the width that are then too wide for the rows of a small picture (a few dark
// arrows on white in 2 bits, whose white and black pixels read as pairs of bits): that region
// is looked at in its own pixels.
std::vector<ScanRegion> small_regions_kept(const uint8_t *bytes, size_t length,
                                           const std::vector<ScanRegion> &regions,
                                           const ScanOptions &options);

// The stretch with its regions' reach cut to reach_bytes either side of it.
Stretch within_reach(const Stretch &stretch, size_t reach_bytes);

// Whether a region found in such a stretch stands as a small picture of its own: short, about
// as tall as wide, clear of the regions beside it (a piece of a larger picture that the scan
// read in part runs up to that part), and neither mostly zero bytes (a table of small numbers
// lines up at many widths) nor bytes all clear or all set (the plain areas of a picture of
// wider pixels), but for its rows all of those beside the rows of a drawing's few marks.
bool stands_as_small_picture(const uint8_t *bytes, size_t length, const ScanRegion &region,
                             const Stretch &stretch);

// A small picture's black rows, which the refinement leaves out (zeros never make a picture):
// when the region ends in zeros, half a row or more, the run of zeros they begin is the
// picture's black foot, and the region is taken on to its end in whole rows if it ends within
// the stretch's reach and twice the region's width in rows; the same for its first row and the
// zeros before it when it begins at a byte's first bit. Beside a run that goes on further,
// such as padding, the region is left as it is.
void with_black_rows(const uint8_t *bytes, size_t length, const Stretch &stretch,
                     ScanRegion &region);
