// Pixels of two bits read one bit at a time: a drawing in 2-bit gray of black lines on white
// is mostly of its darkest and lightest levels, whose two bits are alike, so that read in 1 bit
// at twice its width it codes about as well as in its own pixels. Its bits then differ far less
// often within the pairs that start at an even bit than across them, from an odd bit to the
// next; the bits of a 1-bit picture differ as often at either phase.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScanRegion;

// Whether the bits of a 1-bit region of bytes[0, length) differ within the pairs that start at
// an even bit of its bytes clearly less often than across them (under a third as often), with
// enough of them differing across to tell.
bool shows_bit_pairs(const uint8_t *bytes, size_t length, const ScanRegion &region);
