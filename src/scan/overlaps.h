// Regions that overlap the better ones kept so far: one that runs a little way into its
// neighbour's (a row or two of the data between them, or the neighbour's plain edge, which
// matches at any width) is cut back to its own rows rather than lost.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "scan/scan_region.h"

// Whether region overlaps none of kept (by offset).
bool clear_of(const std::map<uint64_t, ScanRegion> &kept, const ScanRegion &region);

// Cuts the rows off either end of region that overlap kept, when they are a small share of
// it and it keeps min_rows; false, region unchanged, otherwise.
bool cut_clear_of(const std::map<uint64_t, ScanRegion> &kept, uint32_t min_rows,
                  ScanRegion &region);

// When region overlaps, across one of its ends, a single region of kept of another format or
// width that has grown into it, gives region back its bytes: the kept one is trimmed by whole
// rows to where their coding cost turns from favouring region's reading to its own. False,
// both unchanged, unless that point lies past all of region's rows and the kept region loses
// more than a row and keeps min_rows. bytes[0, length) are the bytes scanned.
bool split_with(std::map<uint64_t, ScanRegion> &kept, const uint8_t *bytes, uint64_t length,
                uint32_t min_rows, ScanRegion &region);

// regions in the order in which they claim their bytes: the best score first, except that a
// region holding within it another of the same format, at its width or another, and min_rows
// more rows, claims its bytes at the other's rank when it scores nearly as well and no region
// of another format lies in those rows (a piece of a picture, or a tile of it at a width of
// its own, often reads a little better than the whole, whose other rows are the picture's
// own). When those rows do read as another picture, a region of the same format and width
// held goes first though it scores a little less. Of the same rows read in pixels of two
// sizes, the smaller (below a byte) go first when the larger score hardly more.
std::vector<ScanRegion> in_claim_order(std::vector<ScanRegion> regions, uint32_t min_rows);
