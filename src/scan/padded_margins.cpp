#include "scan/padded_margins.h"

#include <algorithm>

#include "render/pixel_formats.h"

namespace {

// Rows of zeros beside a region looked at, at most, as the margins of black_margins.cpp.
constexpr uint64_t MAX_MARGIN_ROWS = 64;
// A row this share of zero bytes or more is dark.
constexpr double DARK_ROW_SHARE = 0.5;

bool is_dark(const uint8_t *bytes, uint64_t first, uint64_t end) {
    const auto zeros = static_cast<uint64_t>(std::count(bytes + first, bytes + end, 0));
    return end > first &&
           static_cast<double>(zeros) >= DARK_ROW_SHARE * static_cast<double>(end - first);
}

// The data's edge beside the margin after the region ending at end: the first byte that is
// not zero after a run of zeros of a row or more, searched from up to a row before end to a
// reach after it; or 0 when there is none.
uint64_t data_after(const uint8_t *bytes, uint64_t length, uint64_t end, uint64_t row_bytes,
                    uint64_t reach) {
    uint64_t at = end;
    while (at < length && bytes[at] != 0 && at > 0 && end - at < row_bytes && bytes[at - 1] != 0) {
        --at; // the region ran on into the data
    }
    uint64_t run_first = at;
    while (run_first > 0 && bytes[run_first - 1] == 0) {
        --run_first;
    }
    uint64_t last = at;
    while (last < length && last - end < reach && bytes[last] == 0) {
        ++last;
    }
    return last < length && bytes[last] != 0 && last - run_first >= row_bytes ? last : 0;
}

// The data's edge beside the margin before the region from first: the end of the data before
// a run of zeros of a row or more, searched from up to a row after first to a reach before it;
// or 0 when there is none.
uint64_t data_before(const uint8_t *bytes, uint64_t length, uint64_t first, uint64_t row_bytes,
                     uint64_t reach) {
    uint64_t at = first;
    while (at > 0 && bytes[at - 1] != 0 && at < length && at - first < row_bytes &&
           bytes[at] != 0) {
        ++at; // the region began in the data
    }
    uint64_t run_end = at;
    while (run_end < length && bytes[run_end] == 0) {
        ++run_end;
    }
    uint64_t data_end = at;
    while (data_end > 0 && first - std::min(first, data_end) < reach && bytes[data_end - 1] == 0) {
        --data_end;
    }
    return data_end > 0 && bytes[data_end - 1] != 0 && run_end - data_end >= row_bytes ? data_end
                                                                                       : 0;
}

// The first byte from first, and the end of the last byte before last, that are not zero.
uint64_t first_ink(const uint8_t *bytes, uint64_t first, uint64_t last) {
    while (first < last && bytes[first] == 0) {
        ++first;
    }
    return first;
}

uint64_t end_of_ink(const uint8_t *bytes, uint64_t first, uint64_t last) {
    while (last > first && bytes[last - 1] == 0) {
        --last;
    }
    return last;
}

} // namespace

ScanRegion with_margin_mirrored(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t row_bytes = row_bits / 8;
    const uint64_t first_bit = region.offset * 8 + (7 - region.bit);
    const uint64_t end = std::min<uint64_t>(length, (first_bit + region.rows * row_bits + 7) / 8);
    if (row_bytes == 0 || end < region.offset + 2 * row_bytes) {
        return region;
    }
    const uint64_t reach = MAX_MARGIN_ROWS * row_bytes;
    // The data's edges beside the margins, the picture's ink between them, and how deep its
    // black lies on either side.
    const uint64_t before = data_before(bytes, length, region.offset, row_bytes, reach);
    const uint64_t after = data_after(bytes, length, end, row_bytes, reach);
    const uint64_t inked_first = first_ink(bytes, before == 0 ? region.offset : before, end);
    const uint64_t inked_end = end_of_ink(bytes, inked_first, after == 0 ? end : after);
    if (inked_end <= inked_first || (before == 0 && after == 0)) {
        return region;
    }
    const uint64_t depth_before = before == 0 ? UINT64_MAX : inked_first - before;
    const uint64_t depth_after = after == 0 ? UINT64_MAX : after - inked_end;
    // The shallower margin is the picture's own; the region's row on the other side is dark and
    // holds ink: one that ran on into the zeros there tells nothing of where the ink ends.
    const bool padding_before = depth_after < depth_before;
    const uint64_t depth = std::min(depth_before, depth_after);
    const uint64_t side = padding_before ? region.offset : end - row_bytes;
    const uint64_t inked_side =
        padding_before ? inked_first : inked_end - std::min(inked_end, row_bytes);
    if (depth < row_bytes || (padding_before && inked_first < depth) ||
        (!padding_before && inked_end + depth > length) || inked_side + row_bytes > length ||
        !is_dark(bytes, side, side + row_bytes) ||
        first_ink(bytes, side, side + row_bytes) == side + row_bytes ||
        !is_dark(bytes, inked_side, inked_side + row_bytes)) {
        return region;
    }
    // The margin taken on the other side lies in zeros: padding, not other data.
    const uint64_t mirrored_first = padding_before ? inked_first - depth : inked_end;
    if (first_ink(bytes, mirrored_first, mirrored_first + depth) != mirrored_first + depth) {
        return region;
    }
    // From the data beside the margin to as deep past the ink on the other side, in rows at
    // the phase of the region's first pixel.
    const uint64_t top_bit = 8 * (padding_before ? inked_first - depth : before);
    const uint64_t foot_bit = 8 * (padding_before ? after : inked_end + depth);
    const auto rows_between = [&](uint64_t a, uint64_t b) {
        return (std::max(a, b) - std::min(a, b) + row_bits / 2) / row_bits;
    };
    const uint64_t start_bit = top_bit <= first_bit
                                   ? first_bit - rows_between(top_bit, first_bit) * row_bits
                                   : first_bit + rows_between(first_bit, top_bit) * row_bits;
    if (foot_bit <= start_bit + row_bits) {
        return region;
    }
    const uint64_t rows = rows_between(start_bit, foot_bit);
    ScanRegion margined = region;
    margined.offset = start_bit / 8;
    margined.bit = static_cast<uint8_t>(7 - start_bit % 8);
    margined.rows = rows;
    margined.length =
        std::min<uint64_t>(length, (start_bit + rows * row_bits + 7) / 8) - margined.offset;
    return margined;
}
