// What one pixel format's reading of a region says about the widths at which it lines up.
#pragma once

#include <cstdint>
#include <vector>

#include "widths/width_finder.h"

// What a format's reading of the region says: the correlation of its horizontal brightness
// steps at every lag up to the widest, and its roughness. The steps of one row repeat in the
// next when the lag is the row width, while smooth areas, constant filler and the brightness
// level itself, which lift every short lag of the raw values, give no steps.
struct FormatEvidence {
    std::vector<double> correlation;
    double roughness; // 0 for flat data, about 1 for random
};

// The evidence for lags 1 to max_lag of the region's first `pixels` pixels in format.
// Throws std::bad_alloc when memory runs out.
FormatEvidence read_evidence(const WidthQuery &query, uint16_t format, uint64_t pixels,
                             uint32_t max_lag);
