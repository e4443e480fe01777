// Icons found by their backdrop: an icon composed over a plain colour (the corpus's Tango
// icons over white) begins and ends nearly every row with a run of that colour, so that at its
// width the last pixel of each row and the first of the next are the same colour, one row
// apart all the way down. Its rows need not match one another (the keys of a calculator
// alternate dark and light), so the readings that follow how rows match one row on may miss
// it; the backdrop does not depend on that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/byte_span.h"
#include "scan/scan_region.h"

// The runs of bytes outside the regions reported (sorted by offset) to look for such icons
// in, a few hundred bytes long at least, cut into windows of 256 KiB that overlap by more than
// an icon.
std::vector<ByteSpan> backdrop_windows(size_t length, const std::vector<ScanRegion> &reported);

// The icons in the window, 16 to 48 pixels wide in the formats of format_mask of 4 bits or
// more: runs of 12 rows or more, about as tall as wide (3/4 to 2 rows per pixel of width),
// three in four or more of whose row boundaries (across gaps of two rows) lie within a run of
// one colour other than black (zeros pad data, and a table of records padded with them lines
// up the same way), most of whose rows also hold other colours, and whose pixels are like the
// ones beside and above them, clearly more so above at that width than at a pixel more or
// less. Text, rows of data and tables of short numbers are left out, and so are bytes that
// read clearly smoother as pixels of another size. Of the readings of one run, the one of the
// most rows in each format and width, then of those overlapping the one that covers the most
// bytes, the smoothest where equal; its score is one less its roughness.
std::vector<ScanRegion> backdrop_icons_in(const uint8_t *bytes, ByteSpan window,
                                          uint16_t format_mask);

// The icons of all windows, those found twice in the windows' overlaps once (the one with
// more rows), sorted by offset.
std::vector<ScanRegion> without_repeats(std::vector<ScanRegion> icons);
