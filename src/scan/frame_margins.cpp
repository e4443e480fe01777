#include "scan/frame_margins.h"

#include <vector>

#include "render/pixel_formats.h"

namespace {

// How far a margin may be off whole rows, in bytes.
constexpr uint64_t ROW_SLACK_BYTES = 2;
// Copies of a frame a strip row holds, at most, and the strip rows it must show, at least.
constexpr uint64_t MAX_COPIES = 8;
constexpr uint64_t MIN_COPIED_RUNS = 4;
constexpr uint64_t MAX_WIDTH_PER_ROWS = 4;
// Regions of more bytes are left alone: the strips looked for are small pictures.
constexpr uint64_t MAX_COPIED_BYTES = 2048;

// The whole rows of row_bytes in a margin of span bytes, or -1 when it is not whole rows.
int64_t whole_rows(uint64_t span, uint64_t row_bytes) {
    const uint64_t rows = (span + row_bytes / 2) / row_bytes;
    const uint64_t whole = rows * row_bytes;
    const uint64_t off = whole > span ? whole - span : span - whole;
    return off <= ROW_SLACK_BYTES ? static_cast<int64_t>(rows) : -1;
}

// The byte at which the strip rows from bit strip_bit begin, the bits between them and it in
// the byte that holds it all black (the frames' edge columns, where a strip row may as well
// begin), the nearer first; false when neither way is black.
bool on_a_byte(uint8_t byte, uint64_t strip_bit, uint64_t &first) {
    const unsigned into = strip_bit % 8;
    first = strip_bit / 8;
    if (into == 0) {
        return true;
    }
    const bool after_clear = (byte & ((1U << (8 - into)) - 1)) == 0; // from the bit on
    const bool before_clear = (byte >> (8 - into)) == 0;             // above it
    if (after_clear && (8 - into <= into || !before_clear)) {
        ++first;
        return true;
    }
    return before_clear;
}

// The bit at from (bits counted from bytes[0]).
unsigned bit_at(const uint8_t *bytes, uint64_t from) {
    return (bytes[from / 8] >> (7 - from % 8)) & 1U;
}

// Whether the row_bits bits from a and from b are the same.
bool same_bits(const uint8_t *bytes, uint64_t a, uint64_t b, uint64_t row_bits) {
    for (uint64_t k = 0; k < row_bits; ++k) {
        if (bit_at(bytes, a + k) != bit_at(bytes, b + k)) {
            return false;
        }
    }
    return true;
}

// For each of rows rows of row_bits bits from bit first but the last, whether the row after
// it is the same.
std::vector<uint8_t> same_as_next(const uint8_t *bytes, uint64_t first, uint64_t rows,
                                  uint64_t row_bits) {
    std::vector<uint8_t> same(rows - 1);
    for (uint64_t row = 0; row + 1 < rows; ++row) {
        const uint64_t at = first + row * row_bits;
        same[row] = same_bits(bytes, at, at + row_bits, row_bits) ? 1 : 0;
    }
    return same;
}

// Whether the rows come in runs of copies copies from the phase-th row, MIN_COPIED_RUNS runs at
// least, in all of them; and not all runs alike.
bool in_runs_of_copies(const std::vector<uint8_t> &same, uint64_t copies, uint64_t phase) {
    // same holds a pair for each row but the last: as many rows as it has, plus one.
    if (phase > same.size() + 1) {
        return false;
    }
    const uint64_t runs = (same.size() + 1 - phase) / copies;
    if (runs < MIN_COPIED_RUNS) {
        return false;
    }
    bool differ = false;
    for (uint64_t run = 0; run < runs; ++run) {
        const uint64_t run_first = phase + run * copies;
        for (uint64_t k = 0; k + 1 < copies; ++k) {
            if (same[run_first + k] == 0) {
                return false;
            }
        }
        differ = differ || (run > 0 && same[run_first - 1] == 0);
    }
    return differ;
}

} // namespace

bool with_frame_margins(const uint8_t *bytes, size_t length, ScanRegion &region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t end = region.offset + region.length;
    if (row_bits % 8 != 0 || region.bit != 7 || region.rows == 0 || end > length) {
        return false;
    }
    const uint64_t row_bytes = row_bits / 8;
    const uint64_t most = region.rows * row_bytes;
    // The zeros before the region's first ink, and after its last.
    uint64_t ink_first = region.offset;
    while (ink_first < end && bytes[ink_first] == 0) {
        ++ink_first;
    }
    uint64_t before = ink_first;
    while (before > 0 && bytes[before - 1] == 0 && ink_first - before <= most + row_bytes) {
        --before;
    }
    uint64_t ink_end = end;
    while (ink_end > ink_first && bytes[ink_end - 1] == 0) {
        --ink_end;
    }
    uint64_t after = ink_end;
    while (after < length && bytes[after] == 0 && after - ink_end <= most + row_bytes) {
        ++after;
    }
    if (ink_end <= ink_first || region.offset - before > most || after - end > most) {
        return false;
    }
    const int64_t rows_before = whole_rows(region.offset - before, row_bytes);
    const int64_t rows_after = whole_rows(after - end, row_bytes);
    if (rows_before < 0 || rows_after < 0) {
        return false;
    }
    region.offset -= static_cast<uint64_t>(rows_before) * row_bytes;
    region.rows += static_cast<uint64_t>(rows_before + rows_after);
    region.length = region.rows * row_bytes;
    return true;
}

bool strip_of_frames(const uint8_t *bytes, size_t length, const ScanRegion &frame_region,
                     size_t parts, uint64_t strip_bit, uint64_t runs, ScanRegion &strip) {
    const uint64_t row_bits =
        uint64_t{frame_region.width} * parts * format_bits(frame_region.format);
    uint64_t first = 0;
    if (row_bits % 8 != 0 || strip_bit / 8 >= length ||
        !on_a_byte(bytes[strip_bit / 8], strip_bit, first)) {
        return false;
    }
    ScanRegion shown = frame_region;
    shown.offset = first;
    shown.bit = 7;
    shown.width = static_cast<uint32_t>(frame_region.width * parts);
    shown.rows = runs + 1;
    shown.length = shown.rows * (row_bits / 8);
    if (shown.offset + shown.length > length || !with_frame_margins(bytes, length, shown)) {
        return false;
    }
    strip = shown;
    return true;
}

bool strip_of_copied_frames(const uint8_t *bytes, size_t length, const ScanRegion &region,
                            ScanRegion &strip) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t first = region.offset * 8 + (7 - region.bit);
    const uint64_t end_bit = uint64_t{length} * 8;
    if (region.rows < 2 || region.length > MAX_COPIED_BYTES ||
        first + region.rows * row_bits > end_bit) {
        return false;
    }
    // The region may begin anywhere in a row of the frames: its rows are read from each bit of
    // its first, the last one a little past it.
    std::vector<std::vector<uint8_t>> same;
    for (uint64_t shift = 0; shift < row_bits && first + shift + region.rows * row_bits <= end_bit;
         ++shift) {
        same.push_back(same_as_next(bytes, first + shift, region.rows, row_bits));
    }
    // The most copies first: a strip of four copies also comes in runs of two.
    for (uint64_t copies = MAX_COPIES; copies >= 2; --copies) {
        for (uint64_t shift = 0; shift < same.size(); ++shift) {
            for (uint64_t phase = 0; phase < copies; ++phase) {
                ScanRegion found{};
                // A strip of a small picture's frames is no more than four times as wide as tall:
                // a strip whose rows come in pairs of alike rows comes in runs of twice the
                // copies too.
                if (in_runs_of_copies(same[shift], copies, phase) &&
                    strip_of_frames(bytes, length, region, copies, first + shift + phase * row_bits,
                                    (region.rows - phase) / copies - 1, found) &&
                    found.width <= MAX_WIDTH_PER_ROWS * found.rows) {
                    strip = found;
                    return true;
                }
            }
        }
    }
    return false;
}
