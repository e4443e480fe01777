#include "scan/frame_margins.h"

#include "render/pixel_formats.h"

namespace {

// How far a margin may be off whole rows, in bytes.
constexpr uint64_t ROW_SLACK_BYTES = 2;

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
