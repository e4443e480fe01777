// What the scan asks of small regions, a few KiB at most: their few pixels make their score
// unsteady, and a piece of a larger picture read wrongly is often such a region.
#pragma once

#include "scan/scanner.h"

// The score a region needs to be reported, at least base_score: more for a region of less
// than 1 KiB or 4 KiB, unless its pixels are of 4 bits or more and its rows 16 pixels or
// longer, as an icon's are.
double least_score(const ScanRegion &region, double base_score);
