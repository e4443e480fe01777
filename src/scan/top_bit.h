// The unused top bit of XRGB 1555 words, where RGB 565 keeps the top of its red: the same in
// nearly every word of a picture, set at random in the data beside it.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the top bit of the little-endian 16-bit words of bytes[0, length) is the same in
// nearly all of them, or in nearly all of each of the parts of them but one, alike: a region
// may run on into the data beside its picture, or a picture of another format, for a part of
// its bytes.
bool words_top_bit_unused(const uint8_t *bytes, size_t length);
