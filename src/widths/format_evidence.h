// What one pixel format's reading of a region says about the widths at which it lines up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a format's reading of the region says: the correlation of its horizontal brightness
// steps at every lag up to the widest, and its roughness. The steps of one row repeat in the
// next when the lag is the row width, while smooth areas, constant filler and the brightness
// level itself, which lift every short lag of the raw values, give no steps.
struct FormatEvidence {
    std::vector<double> correlation;
    double roughness; // 0 for flat data, about 1 for random
};

// The bytes examined, from the start bit (7..0) of the first, for sub-byte formats.
struct EvidenceRegion {
    const uint8_t *bytes;
    size_t length;
    uint8_t bit;
};

// The evidence for lags 1 to max_lag of the region's first `pixels` pixels in format.
// Throws std::bad_alloc when memory runs out.
FormatEvidence read_evidence(const EvidenceRegion &region, uint16_t format, uint64_t pixels,
                             uint32_t max_lag);
