// Rows of two rows: read in pixels of another size over the same rows, a picture of smaller
// pixels has two of its rows side by side in each row of the reading (2-bit rows of 721 pixels
// are 1-bit rows of 1442, two rows of a 1-bit picture 721 wide), whose pixel above is then two
// of its rows up, and at half the width it codes in fewer bits. So do a strip of two alike
// tiles and a picture read at half its width; but there the rows two apart at half the width,
// the same tile's or half's next row, match clearly better than those one apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length) at half its width, twice its rows, when it codes in clearly
// fewer bits so (by 5 %: a picture read at twice its width predicts its plain areas from two
// rows up nearly as well) and its rows so are no strip of two; as it is otherwise.
ScanRegion at_half_width(const uint8_t *bytes, size_t length, const ScanRegion &region,
                         const ScanOptions &options);
