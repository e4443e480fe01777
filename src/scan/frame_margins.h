// The black rows of a small strip of sprites: a strip of alike frames drawn on black (four
// pulsing balls of 14 pixels in a row of 56) has its top and foot rows all zeros, which its
// frames do not show, and in pixels of a bit or two its rows are too short for black_margins.h
// to tell its margins from the zeros of the data beside it by whole rows alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// The region of bytes[0, length) (rows of whole bytes, from a byte's first bit) with the run
// of zeros on either side of its ink taken in, when each run comes to whole rows from the
// region's edge (to within two bytes: the data beyond may begin with a zero or two) and to no
// more rows than the region holds; false, and the region left as it is, when a run on either
// side reaches further (padding, beside which the picture's own margin cannot be told) or
// does not make whole rows.
bool with_frame_margins(const uint8_t *bytes, size_t length, ScanRegion &region);

// The strip a region read at one frame's width belongs to, from the rows that show its frames
// (alike_frames.h): runs strip rows from bit strip_bit (of the bytes) of parts frames, and the
// one after them (whose last frame has no row after it to differ from), with its black margins
// (with_frame_margins), the region's score kept. False, the strip untouched, when the strip's
// rows do not begin on a byte or are not of whole bytes, or its margins are not told.
bool strip_of_frames(const uint8_t *bytes, size_t length, const ScanRegion &frame_region,
                     size_t parts, uint64_t strip_bit, uint64_t runs, ScanRegion &strip);

// The strip of a region whose rows come in runs of two to MAX_COPIES copies of one row, each
// run the same row of frames that are copies of each other side by side (a strip of sprites
// whose frames, told apart only by shades, came out alike in 1 bit): at the width of the run,
// from the first whole run, the byte it begins in when the bits before it there are black, with
// its black margins (with_frame_margins). At least four runs, not all alike. False, the strip
// untouched, when the rows show no such runs.
bool strip_of_copied_frames(const uint8_t *bytes, size_t length, const ScanRegion &region,
                            ScanRegion &strip);
