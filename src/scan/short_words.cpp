#include "scan/short_words.h"

#include <algorithm>
#include <bitset>

namespace {

// A run of words with zero high bytes is a table's when at least this share of its low bytes
// are not zero and they take at least this many values: a picture's dark rows of 16-bit
// pixels, or a black area, have their low bytes zero or alike.
constexpr double MIN_NONZERO_SHARE = 0.75;
constexpr size_t MIN_VALUES = 4;

// Whether the words of [begin, end), low byte first, are a table's.
bool table_like(const uint8_t *bytes, uint64_t begin, uint64_t end) {
    std::bitset<256> values;
    uint64_t words = 0;
    uint64_t nonzero = 0;
    for (uint64_t at = begin; at + 1 < end; at += 2, ++words) {
        values.set(bytes[at]);
        nonzero += bytes[at] != 0 ? 1 : 0;
    }
    return words > 0 &&
           static_cast<double>(nonzero) >= MIN_NONZERO_SHARE * static_cast<double>(words) &&
           values.count() >= MIN_VALUES;
}

} // namespace

bool longest_short_word_run(const uint8_t *bytes, uint64_t begin, uint64_t end, uint64_t min_bytes,
                            ByteSpan &run) {
    ByteSpan best{0, 0};
    for (uint64_t phase = 0; phase < 2; ++phase) {
        uint64_t first = begin + phase;
        for (uint64_t at = begin + phase; at + 1 < end; at += 2) {
            if (bytes[at + 1] != 0) {
                first = at + 2;
            } else if (at + 2 - first > best.end - best.begin) {
                best = {first, at + 2};
            }
        }
    }
    if (best.end - best.begin < min_bytes || !table_like(bytes, best.begin, best.end)) {
        return false;
    }
    run = best;
    return true;
}
