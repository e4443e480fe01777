// The border rows of a texture in pixels narrower than a byte. A texture's rows are only
// weakly alike, and its border (the carved frame of a stone texture, lighter or darker than
// its inside) matches the rows next to it no better than the data beside the picture does,
// so that the refinement leaves it out. Yet read on their own its rows carry on the texture:
// they are as alike along themselves as its rows are, and they hold none of the pixel values
// it hardly ever holds, where the data beside it (compressed streams, text, machine code,
// random bytes) reads as rough and takes every value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length), in pixels of 1, 2 or 4 bits, with the rows just before and
// after it taken in, 32 at most each way, while each is like its rows: not all zeros, its
// pixels unlike their left neighbours no more often than in its roughest row (and a little),
// and few of them of the values it holds almost none of. The rows are taken in only when a
// row beyond them is unlike it so (or the bytes end), and then up to four rows of zeros beyond
// them too, when the zeros end within two bytes of a whole row: its black foot or top row. No
// rows are taken in beyond a row of zeros it begins or ends with, its black top or foot
// already. As it is otherwise.
ScanRegion with_texture_border(const uint8_t *bytes, size_t length, const ScanRegion &region);
