// Strips of nearly alike frames: a row of an animation's frames side by side (a pulsing light,
// four frames of 14 pixels in a row of 56) lines up at one frame's width too, and there its
// rows, the same row of one frame after another, are so alike that the strip reads as a tall
// smooth picture. Read so, the rows differ little from the row after them within a row of the
// strip, and more once in every so many rows, where the last frame of a strip row meets the
// first of the next; a picture's own rows differ from the next alike whatever their number.
// The counterpart of strip_width.h, whose tiles differ, so that the same tile a row on
// matches best.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/pixel_units.h"
#include "scan/scan_region.h"

struct FrameRows {
    size_t parts;      // rows of the stream in one row of the strip; 1 when it shows none
    size_t first_unit; // where the first strip row that shows the frames begins
    size_t runs;       // strip rows from there that show them
};

// The rows of row_units units of stream read as the frames of a strip of 2 to max_parts
// (16 at most) alike frames a row: over the whole strip rows, or else over the run of them in
// which the last frame stands out longest (the region ran on over data beside the strip), the
// units of the last frame of a strip row differ most from those a row of the stream on (the
// next strip row's first frame) in clearly more strip rows than chance gives, those of its
// other frames (the next frame of the same strip row) by less than half of that on average,
// the same frame's a strip row on by not much more, and at least half of the other frames'
// pixels that are not black are the next frame's, some not (a picture whose rows are repeated
// exactly, scaled up, reads so too). At least min_runs strip rows; of the numbers of parts
// that hold, the one whose frames stand out most. parts is 1 when there is none.
FrameRows alike_frame_rows(const UnitStream &stream, size_t row_units, size_t max_parts,
                           size_t min_runs);

// The same, of the numbers of parts that are whole multiples of parts_step from twice it: the
// rows of a frame's width read as rows of parts_step frames side by side, a strip row a whole
// number of them.
FrameRows alike_frame_rows_by(const UnitStream &stream, size_t row_units, size_t max_parts,
                              size_t min_runs, size_t parts_step);

// Whether the region wide, found again at the width of a strip of alike frames whose rows
// begin at bit strip_bit (of the bytes scanned), begins where one of them does, to within half
// a row of a frame: the edges of a strip found by its own rows fall on its rows, where those of
// a picture whose rows by chance read in runs fall anywhere in a run.
bool in_step_with_strip_rows(const ScanRegion &wide, uint64_t strip_bit, uint64_t frame_row_bits);

// The region from its first whole pixel in the phase of the pixels that begin at first_byte:
// the refinement starts a region of channel bytes at any byte.
ScanRegion in_pixel_phase(ScanRegion region, uint64_t first_byte);

// The region wide of bytes[0, length), found again at the width of a strip of alike frames
// whose rows begin at bit strip_bit, on the strip rows that hold its pixels: from the next
// strip row when the rest of the one it begins in is zeros, else from the start of that one
// when the bits before it there are zeros (a sprite's black pixels, which no picture's rows
// begin or end with); to the end of the last whole strip row when the rest of it is zeros, on
// to the end of the one it ends in when the rest of that is, or else to its last whole strip
// row. As it is when it begins amid other data or the strip's rows are not of whole bytes.
ScanRegion on_strip_rows(const uint8_t *bytes, size_t length, ScanRegion wide, uint64_t strip_bit);
