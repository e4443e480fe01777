// A whole picture against a better-scoring piece of it: a piece of a picture often reads a
// little better than the whole (its plainer rows, or a part without the busy ones), and would
// claim the picture's bytes first, leaving the rest of it to nothing. When the rest of the
// whole bears out on its own as rows of the same reading, the whole is one picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_region.h"

// The regions with the score of each one that holds another of the same format and width, a
// better one, with min_rows more rows, raised to just above that one's, when each part of it
// beside that one of min_rows rows or more matches one row on as a picture does (a score of
// least_score, its row lag clear of the lags a few pixels off) and one does. bytes[0, length)
// are the bytes scanned.
std::vector<ScanRegion> with_wholes_ranked(const uint8_t *bytes, size_t length,
                                           std::vector<ScanRegion> regions, uint32_t min_rows,
                                           double least_score);
