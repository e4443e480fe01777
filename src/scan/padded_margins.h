// The black margin of a dark picture beside an archive's padding: the run of zeros on that
// side tells nothing of where the picture's rows begin (or end), but a dark sprite or a word
// on black sits about in the middle of its black, as deep on one side as on the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length) with the black margin beside it on one side taken for as
// deep as the margin on the other: the run of zeros of a row or more there that ends on other
// data (the region may end, or begin, up to a row into that data, or short of it), the
// shallower one when both do, measured from the picture's ink to the data. Only when the
// region's row on the other side and the ink's first (or last) row are dark (half zeros or
// more: the ink does not reach the picture's edge there), that row of the region holds ink (it
// has not run into the zeros, which tell nothing of where the ink ends) and the margin taken
// lies in zeros; in whole rows at the phase of the region's first pixel. The region as it is
// otherwise.
ScanRegion with_margin_mirrored(const uint8_t *bytes, size_t length, const ScanRegion &region);
