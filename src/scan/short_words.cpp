#include "scan/short_words.h"

#include <algorithm>
#include <bitset>

namespace {

// A run of words with zero high bytes is a table's when at least this share of its low bytes
// are not zero and they take at least this many values: a picture's dark rows of 16-bit
// pixels, or a black area, have their low bytes zero or alike.
constexpr double MIN_NONZERO_SHARE = 0.75;
constexpr size_t MIN_VALUES = 4;

// The tables looked for: words of so many bytes whose bytes from so many on are zero (32-bit
// numbers below 65536, 16-bit ones below 256). A table of 32-bit numbers below 256 is also a
// run of 16-bit words below 256, half of them zero, which is no table's.
struct WordShape {
    uint64_t bytes, low_bytes;
};
constexpr WordShape SHAPES[] = {{2, 1}, {4, 2}};

// Whether the words of [begin, end), of the given size, low byte first, are a table's.
bool table_like(const uint8_t *bytes, uint64_t begin, uint64_t end, uint64_t word_bytes) {
    std::bitset<256> values;
    uint64_t words = 0;
    uint64_t nonzero = 0;
    for (uint64_t at = begin; at + word_bytes <= end; at += word_bytes, ++words) {
        values.set(bytes[at]);
        nonzero += bytes[at] != 0 ? 1 : 0;
    }
    return words > 0 &&
           static_cast<double>(nonzero) >= MIN_NONZERO_SHARE * static_cast<double>(words) &&
           values.count() >= MIN_VALUES;
}

bool high_bytes_zero(const uint8_t *word, const WordShape &shape) {
    return std::all_of(word + shape.low_bytes, word + shape.bytes,
                       [](uint8_t byte) { return byte == 0; });
}

// The run less the words all zero at either end: zeros beside a table are padding or the
// black of a picture, not the table.
ByteSpan without_zero_ends(const uint8_t *bytes, ByteSpan run, uint64_t word_bytes) {
    const auto zero = [&](uint64_t at) {
        return std::all_of(bytes + at, bytes + at + word_bytes, [](uint8_t b) { return b == 0; });
    };
    while (run.end - run.begin >= word_bytes && zero(run.begin)) {
        run.begin += word_bytes;
    }
    while (run.end - run.begin >= word_bytes && zero(run.end - word_bytes)) {
        run.end -= word_bytes;
    }
    return run;
}

} // namespace

bool longest_short_word_run(const uint8_t *bytes, uint64_t begin, uint64_t end, uint64_t min_bytes,
                            ByteSpan &run) {
    // The longest run of each shape at each phase, and of those the longest that is a table's:
    // a run of 32-bit numbers is as long read a byte early, its low bytes then the zeros.
    bool found = false;
    for (const WordShape &shape : SHAPES) {
        for (uint64_t phase = 0; phase < shape.bytes; ++phase) {
            ByteSpan longest{0, 0};
            uint64_t first = begin + phase;
            for (uint64_t at = begin + phase; at + shape.bytes <= end; at += shape.bytes) {
                if (!high_bytes_zero(bytes + at, shape)) {
                    first = at + shape.bytes;
                } else if (at + shape.bytes - first > longest.end - longest.begin) {
                    longest = {first, at + shape.bytes};
                }
            }
            longest = without_zero_ends(bytes, longest, shape.bytes);
            const uint64_t size = longest.end - longest.begin;
            if (size >= min_bytes && (!found || size > run.end - run.begin) &&
                table_like(bytes, longest.begin, longest.end, shape.bytes)) {
                run = longest;
                found = true;
            }
        }
    }
    return found;
}
