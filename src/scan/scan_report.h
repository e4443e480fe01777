// What pixgrub-scan prints: a table of the regions, best first, with the keys that show each
// one in the viewer, or tab-separated lines in file order for scripts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "scan/scan_region.h"

// The keys that bring the viewer from its start-up view to a region: "p" pressed p_presses
// times (from format 5, after 8 comes 0; each press puts the bit back at 7), the offset
// typed after "o", the width after "w", then the right-arrow key right_presses times to reach
// a first pixel that does not begin at bit 7.
struct ViewerKeys {
    uint32_t p_presses;
    uint32_t right_presses;
};

ViewerKeys viewer_keys(const ScanRegion &region);

// Best score first; offsets are those of the file (base added).
void print_region_table(std::FILE *out, const std::vector<ScanRegion> &regions);

// offset<TAB>length<TAB>format index<TAB>width<TAB>score, in file order.
void print_region_tsv(std::FILE *out, const std::vector<ScanRegion> &regions);
