// The black margins of a picture whose own rows are not mostly black: a dark sprite or a
// picture on black with its top or foot rows all zeros, which the refinement leaves out (zeros
// never make a picture, as an archive pads with them). Runs of zeros beside a region are the
// picture's own margins when, together with the region, they make whole rows: padding of the
// archive's stops where it likes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/scan_region.h"

// The region of bytes[0, length) with the runs of zeros just before and after it taken in
// when one comes to at least a row, neither to more than 64 rows, and the bytes from the first
// zero before it to the last after it are within two bytes of a whole number of its rows, or
// eight when its rows beside the margins are dark (half zeros or more). When they are not but
// both rows are dark, padding lies beyond one run: the shorter (counting zeros the region
// begins or ends with) is taken for the picture's own margin and the other for as deep, in
// whole rows from the data beside the shorter, if that run ends on the region's pixels. Else
// the run after it alone when the region and it are so (the run before it is then padding). A
// run of more than 64 rows is padding, and the other run, both rows dark, the picture's own
// margin, as deep on the padding's side; else a margin mirrored into the zeros on the other
// side (padded_margins.h); as it is otherwise.
ScanRegion with_whole_black_rows(const uint8_t *bytes, size_t length, const ScanRegion &region);

// Regions in file order, none overlapping another, each with its black margins taken in
// when they overlap no other.
std::vector<ScanRegion> with_whole_black_rows(const uint8_t *bytes, size_t length,
                                              const std::vector<ScanRegion> &regions);
