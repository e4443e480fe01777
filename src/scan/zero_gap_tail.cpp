#include "scan/zero_gap_tail.h"

#include <algorithm>

#include "render/pixel_formats.h"

namespace {

// Rows shorter than this are left alone: a run of zeros a row long is then no sign of a gap.
constexpr uint64_t MIN_ROW_BYTES = 16;

// The end of the last run of zeros of at least run bytes that ends in [from, end), or end
// when there is none.
uint64_t end_of_last_zero_run(const uint8_t *bytes, uint64_t from, uint64_t end, uint64_t run) {
    uint64_t at = end;
    while (at > from) {
        if (bytes[at - 1] != 0) {
            --at;
            continue;
        }
        uint64_t first = at;
        while (first > 0 && at - first < run && bytes[first - 1] == 0) {
            --first;
        }
        if (at - first >= run) {
            return at;
        }
        at = first;
    }
    return end;
}

// The first byte of the first run of zeros of at least run bytes that begins in (from, end),
// or from when there is none.
uint64_t start_of_first_zero_run(const uint8_t *bytes, uint64_t length, uint64_t from, uint64_t end,
                                 uint64_t run) {
    uint64_t at = from;
    while (at < end && bytes[at] == 0) {
        ++at;
    }
    while (at < end) {
        if (bytes[at] != 0) {
            ++at;
            continue;
        }
        uint64_t last = at;
        while (last < length && last - at < run && bytes[last] == 0) {
            ++last;
        }
        if (last - at >= run) {
            return at;
        }
        at = last;
    }
    return from;
}

// Whether half the bytes of [first, end) or more are zeros: a row of a picture that fades
// into black, whose foot rows of zeros are its own.
bool is_dark(const uint8_t *bytes, uint64_t first, uint64_t end) {
    const auto zeros = static_cast<uint64_t>(std::count(bytes + first, bytes + end, 0));
    return 2 * zeros >= end - first;
}

// The bytes of a row of the region when its rows fill whole bytes from its first and are long
// enough to tell a gap by; 0 otherwise.
uint64_t whole_row_bytes(const ScanRegion &region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const bool whole = row_bits % 8 == 0 && region.bit == 7 && row_bits / 8 >= MIN_ROW_BYTES;
    return whole ? row_bits / 8 : 0;
}

} // namespace

ScanRegion without_tail_past_zeros(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t row_bytes = whole_row_bytes(region);
    const uint64_t end = std::min<uint64_t>(length, region.offset + region.length);
    if (row_bytes == 0 || region.length < 2 * row_bytes) {
        return region;
    }
    const uint64_t gap_end = end_of_last_zero_run(bytes, end - row_bytes + 1, end, row_bytes);
    if (gap_end == end) {
        return region;
    }
    ScanRegion cut = region;
    cut.rows = (gap_end - region.offset) / row_bytes;
    if (cut.rows < 2) {
        return region;
    }
    cut.length = cut.rows * row_bytes;
    return cut;
}

ScanRegion without_head_before_zeros(const uint8_t *bytes, size_t length,
                                     const ScanRegion &region) {
    const uint64_t row_bytes = whole_row_bytes(region);
    if (row_bytes == 0 || region.rows < 3 || region.offset + region.length > length) {
        return region;
    }
    const uint64_t gap =
        start_of_first_zero_run(bytes, length, region.offset, region.offset + row_bytes, row_bytes);
    if (gap == region.offset) {
        return region;
    }
    ScanRegion cut = region;
    cut.offset += row_bytes;
    cut.length -= row_bytes;
    cut.rows -= 1;
    return cut;
}

ScanRegion without_zero_foot(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t row_bytes = whole_row_bytes(region);
    const uint64_t end = std::min<uint64_t>(length, region.offset + region.length);
    if (row_bytes == 0 || region.length < 2 * row_bytes) {
        return region;
    }
    uint64_t inked_end = end;
    while (inked_end > region.offset && bytes[inked_end - 1] == 0) {
        --inked_end;
    }
    if (end - inked_end < row_bytes || inked_end - region.offset < row_bytes ||
        is_dark(bytes, inked_end - row_bytes, inked_end)) {
        return region;
    }
    ScanRegion cut = region;
    cut.rows = (inked_end - region.offset + row_bytes - 1) / row_bytes;
    if (cut.rows < 2) {
        return region;
    }
    cut.length = cut.rows * row_bytes;
    return cut;
}

ScanRegion without_zero_top(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t row_bytes = whole_row_bytes(region);
    const uint64_t end = std::min<uint64_t>(length, region.offset + region.length);
    if (row_bytes == 0 || region.length < 2 * row_bytes) {
        return region;
    }
    uint64_t inked_first = region.offset;
    while (inked_first < end && bytes[inked_first] == 0) {
        ++inked_first;
    }
    const uint64_t zero_rows = (inked_first - region.offset) / row_bytes;
    if (zero_rows == 0 || end - inked_first < row_bytes ||
        is_dark(bytes, inked_first, inked_first + row_bytes) || region.rows < zero_rows + 2) {
        return region;
    }
    ScanRegion cut = region;
    cut.offset += zero_rows * row_bytes;
    cut.length -= zero_rows * row_bytes;
    cut.rows -= zero_rows;
    return cut;
}

ScanRegion at_zero_gap_ends(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    return without_head_before_zeros(
        bytes, length,
        without_tail_past_zeros(
            bytes, length,
            without_zero_foot(bytes, length, without_zero_top(bytes, length, region))));
}
