// An icon whose rows, followed further than its stretch, leave it for another run: read at the
// icon's width, a larger picture near it (a screenshot's plain areas, a game's background)
// matches one row on over far more bytes than the icon's few rows, and the longest run found
// in the wider bytes is that picture's, wholly beside the icon's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/byte_span.h"
#include "scan/pixel_units.h"
#include "scan/refine.h"

// A region found again, with the bytes its units are read from.
struct OwnRun {
    UnitStream stream;
    RefinedRegion refined;
};

// The region of the bytes [window.begin, window.end) (those up to the other run), read in
// format at width pixels a row, when it lies over the stretch, is shaped as an icon
// (small_pictures.h), is not mostly zero bytes, and its rows bear out as an icon's reading must
// (a score of base_score, or an icon's less, and its row lag clear of the lags beside it by
// max_lag_contrast).
bool icon_beside_run(const uint8_t *bytes, ByteSpan window, ByteSpan stretch, uint16_t format,
                     uint32_t width, double base_score, double max_lag_contrast, OwnRun &run);
