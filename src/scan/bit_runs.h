// Whether bytes read as 1-bit pixels are runs of bits, as a 1-bit picture's are: a byte that
// is neither all set nor all clear holds the edge of a shape, a change or two along its bits,
// where the bytes of wider pixels, of tables and of text change three or four times a byte.
#pragma once

#include <cstddef>
#include <cstdint>

// How often the bits of the bytes [0, length) change from one to the next, on average over
// the bytes that are neither 0 nor 0xFF; 0 when there are none.
double bit_changes_per_mixed_byte(const uint8_t *bytes, size_t length);

// Whether the bytes [0, length) may be a 1-bit picture: their bits change no more often than
// those of a dithered picture or a texture, the busiest 1-bit pictures.
bool may_be_one_bit_picture(const uint8_t *bytes, size_t length);

// Whether the bytes [0, length) are the thin lines of a 1-bit drawing: nearly every byte that
// is neither 0 nor 0xFF changes once or twice along its bits (the edge or the whole of a line
// a pixel or a few wide), and the changes fall within the pairs of bits too, where those of
// 2- or 4-bit pixels of the darkest and lightest levels fall between pairs only.
bool in_thin_lines(const uint8_t *bytes, size_t length);
