// Regions that overlap the better ones kept so far: one that runs a little way into its
// neighbour's (a row or two of the data between them, or the neighbour's plain edge, which
// matches at any width) is cut back to its own rows rather than lost.
#pragma once

#include <cstdint>
#include <map>

#include "scan/scanner.h"

// Whether region overlaps none of kept (by offset).
bool clear_of(const std::map<uint64_t, ScanRegion> &kept, const ScanRegion &region);

// Cuts the rows off either end of region that overlap kept, when they are a small share of
// it and it keeps min_rows; false, region unchanged, otherwise.
bool cut_clear_of(const std::map<uint64_t, ScanRegion> &kept, uint32_t min_rows,
                  ScanRegion &region);
