// The edges of a region in the reading chosen for it. A stretch's rows are followed in each
// reading the width finder offers, and the reading that codes them best may be another one over
// the same rows (8-bit gray rows of a picture followed as 1-bit ones, at eight times the
// width): the edges are then those the rows showed in the other reading, where a plain last row
// may not have matched as it does in the picture's own pixels. The rows followed again in the
// chosen reading give its edges, when they lie near those.
#pragma once

#include <cstdint>

#include "scan/scan_region.h"

// Whether a region in format may have its edges found again: in pixels of a byte or more. The
// few levels of narrower pixels match data by chance too often (a table of rising 32-bit numbers,
// mostly zero bytes, reads as more dark rows of a 1-bit picture), where the other reading kept
// it out.
bool may_find_edges_again(uint16_t format);

// The chosen region with the edges of found_again (the same reading followed again over the
// same stretch) when neither moves by more than a few rows; its pixels in whole bytes keep the
// phase the reading chose. As it is otherwise.
ScanRegion with_edges_found_again(const ScanRegion &chosen, const ScanRegion &found_again);
