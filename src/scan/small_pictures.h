// What the scan asks of small regions, a few KiB at most: their few pixels make their score
// unsteady, and a piece of a larger picture read wrongly is often such a region.
#pragma once

#include <cstdint>

#include "scan/scan_region.h"

// The score a region needs to be reported, at least base_score: more for a region of less
// than 1 KiB or 4 KiB, unless its pixels are of 4 bits or more and its rows 16 pixels or
// longer, as an icon's are; less for one shaped as an icon in pixels of a byte or more.
double least_score(const ScanRegion &region, double base_score);

// The score a reading of rows pixels wide and rows high needs to be followed further: base_score,
// or less when it is shaped as an icon in pixels of a byte or more (is_icon_shaped).
double least_reading_score(uint16_t format, uint32_t width, uint64_t rows, double base_score);

// Whether a picture of this format and size is an icon's: 16 to 48 pixels wide, 64 rows at
// most, in pixels of a byte or more.
bool is_icon_shaped(uint16_t format, uint32_t width, uint64_t rows);
