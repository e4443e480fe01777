// Gray bytes read as true colour: the pixels of an 8-bit gray picture read three or four at a
// time are pixels whose channels are nearly equal, as neighbouring gray levels are, and seldom
// exactly, where the channels of a gray picture stored in true colour are equal exactly. A
// gray gradient that falls four levels every three pixels repeats in threes, and so codes in
// fewer bits read as true colour: only the channels tell the two apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/scan_region.h"

// Whether the region, read in 24 or 32 bits, holds the neighbouring pixels of 8-bit gray: of
// its pixels that differ from the one before, nearly all have channels within two levels of
// each other, and few exactly equal ones. False for other formats.
bool holds_gray_neighbours(const uint8_t *bytes, size_t length, const ScanRegion &region);

// Whether the region holds them as a whole or in one of parts parts of its rows: a region may
// run across a gray gradient and the data or the picture beside it, which the gradient's
// pixels are too few to outweigh.
bool holds_gray_neighbours_in_part(const uint8_t *bytes, size_t length, const ScanRegion &region,
                                   uint64_t parts);
