// Where a stretch that reads as nothing may still hold small pictures: a table of rising
// numbers reads smooth in 32 bits over more blocks than a 1-bit picture either side of it, so
// that the picture's format is not tried on the stretch; its runs of blocks are looked at on
// their own.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/stretches.h"

// The formats of the stretch that fewer than format_share as many of its blocks read smooth in
// as in the format most of them read smooth in.
uint16_t minor_formats(const Stretch &stretch, double format_share);

// The runs of two or more smooth blocks of the stretch's minor formats (a single block of a
// table or of text often reads smooth in some format), each once however many formats it is a
// run of, none the whole stretch; none for a stretch longer than max_bytes (a large picture
// whose stretch read as nothing, not small ones beside data).
std::vector<BlockRun> minor_runs(const std::vector<BlockClass> &classes, const Stretch &stretch,
                                 double format_share, size_t max_bytes);
