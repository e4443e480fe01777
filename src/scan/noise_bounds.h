// How far the rows of a stretch's reading may be followed before the data beside it: up to the
// nearest blocks that read as compressed or random data. In pixels of 16 bits or more a
// picture's blocks seldom do, so that rows followed past such blocks have most often run from
// the picture across the data after it into the plain areas of the next picture, which match
// one row on at any width.
#pragma once

#include <vector>

#include "scan/scan_region.h"
#include "scan/stretches.h"

// The stretch with its reach narrowed to the nearest blocks of classes that read as noise at
// or beyond either of its ends (the first or the last block of a stretch is often one, since
// stretches are widened by a block either way), those blocks included.
Stretch within_noise_bounds(const std::vector<BlockClass> &classes, const Stretch &stretch);

// The region less its whole rows at either end three in four or more of whose blocks of classes
// (those wholly inside the row, one at least) read as noise: random bytes beside a picture in
// long rows, taken in at its edge. Rows of whole bytes only; as it is otherwise.
ScanRegion without_noise_rows(const std::vector<BlockClass> &classes, ScanRegion region);
