// Tables of small numbers in 16- or 32-bit words, as an archive's indexes and counts are: the
// high bytes of every word zero, the low ones small and varied. Read in nearly any format they
// are a dark, busy area whose rows match about as well as those of the pictures either side,
// so that a reading runs on across them from one picture into the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/byte_span.h"

// The longest run within bytes [begin, end) of 16-bit words below 256 or 32-bit words below
// 65536 (their high bytes zero, at any phase), at least min_bytes long, whose low bytes are
// mostly not zero and take a few values at least; false when there is none.
bool longest_short_word_run(const uint8_t *bytes, uint64_t begin, uint64_t end, uint64_t min_bytes,
                            ByteSpan &run);
