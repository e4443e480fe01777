// Whether a row beside a picture in pixels narrower than a byte may be a row of its black
// margin. Such a row is zeros but for the tips of the picture's shapes, each of which goes on
// from a pixel that is set in the row nearer the picture; a table of small numbers after a
// picture reads as nearly all zeros too, but its set bits lie wherever its numbers' low bits
// fall, beside nothing in the row before.
#pragma once

#include <cstddef>

#include "scan/pixel_units.h"

// Whether every unit of the row [first, first + row_units) of stream that is not 0 lies within
// a pixel of a unit that is not 0 in the row from nearer (a row before or after it). True for
// units of a byte or wider, whose margins are judged by their zeros alone.
bool tips_carry_on(const UnitStream &stream, size_t first, size_t nearer, size_t row_units);
