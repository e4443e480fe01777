// Textures: pictures whose rows are only weakly alike (a background of dark noise), which the
// first pass does not read as smooth and whose rows match one row on too weakly for the score
// a picture needs. What tells them is not how strongly their rows match but how surely: a
// pixel a little more like the one a row on than like those a place or two off that lag, in
// every part of the region, where data without rows matches all those lags alike.
#pragma once

#include <cstddef>
#include <vector>

#include "scan/pixel_units.h"
#include "scan/refine.h"
#include "scan/scan_region.h"
#include "scan/stretches.h"

// The runs of blocks of a file of length bytes that read loosely smooth in some format (not as
// noise), clear of the regions found, as stretches in file order: their formats those in which
// at least half as many of their blocks read loosely smooth as in the format most do, each
// reaching to the regions beside it.
std::vector<Stretch> texture_runs(const std::vector<BlockClass> &classes, size_t length,
                                  const std::vector<ScanRegion> &found);

// A texture's rows match one row on less well than a picture's need to (the scan's floor):
// rows that match better in a run that the first pass did not see as smooth are most often a
// table of records, whose fields are unlike their neighbours.
constexpr double MAX_TEXTURE_SCORE = 0.4;
// A texture's row lag beats the lags two pixels off it overall, if barely (a texture of slanted
// strokes matches the pixel two off its row nearly as well as the row's own): the lag
// contrast of its rows is at most this.
constexpr double MAX_TEXTURE_CONTRAST = 0.98;

// Whether a measured region may be a texture's, by its measures alone: its rows match better
// than the lags beside theirs, its pixels like their left neighbours.
bool may_be_texture(const RefinedRegion &region);

// Whether the measured region of stream, in rows of row_units units, is a texture's: its
// pixels like their left neighbours, few of its bytes in runs of zeros, and in every slice
// of its rows each unit closer to the one a row on than to those two pixels off that lag.
bool texture_rows_hold(const UnitStream &stream, size_t row_units, const RefinedRegion &region);

// Of rows of row_units units and one pixel fewer or more, those at which the region's texture
// repeats exactly, by its lags of a few rows and more: a texture of slanted strokes matches the
// pixel up and to one side of each better than the one above, and the width finder ranks the
// row a pixel off first, but its pattern lines up a whole number of rows down at its width.
size_t texture_row_units(const UnitStream &stream, size_t row_units, const RefinedRegion &region);

// The region with its first and last rows taken off while they are unlike the texture's rows
// (8 at most each way), and the rows beside it taken in while they are like them (64 at most
// each way): a texture's rows are too weakly alike for the refinement to find its edges to a
// row, or more than a piece of it at times.
RefinedRegion with_texture_edges(const UnitStream &stream, size_t row_units, RefinedRegion region);
