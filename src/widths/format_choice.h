// Weighs the pixel formats of a region against one another once each has its best width.
#pragma once

#include <cstdint>
#include <vector>

#include "widths/width_finder.h"

// A format's best width, as its own ranking found it.
struct FormatBest {
    uint16_t format;
    uint32_t width;
};

// For each entry of best, a factor of 0..1 for the scores of that format's candidates: 1 for
// the format that reads the region most like a picture at its width, less for the others.
std::vector<double> format_factors(const WidthQuery &query, const std::vector<FormatBest> &best);
