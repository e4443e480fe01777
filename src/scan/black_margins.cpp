#include "scan/black_margins.h"

#include <algorithm>
#include <utility>

#include "render/pixel_formats.h"
#include "scan/padded_margins.h"

namespace {

// Rows of zeros either side of a region taken in, at most.
constexpr uint64_t MAX_MARGIN_ROWS = 64;
// How far the margins and the region may be off whole rows, in bytes: the data beyond a
// margin may begin with a zero or two.
constexpr uint64_t ROW_SLACK_BYTES = 2;
constexpr uint64_t DARK_ROW_SLACK_BYTES = 8;
// A row this share of zero bytes or more is dark.
constexpr double DARK_ROW_SHARE = 0.5;
// Rows shorter than this are left alone: a few bytes off whole rows is then no telling sign.
constexpr uint64_t MIN_ROW_BYTES = 16;

// The first byte after the run of zeros of at least a row that begins within a row of at
// (inside the region or after it), or at when there is none.
uint64_t end_of_margin(const uint8_t *bytes, uint64_t length, uint64_t at, uint64_t row_bytes,
                       uint64_t reach) {
    uint64_t run_first = at > row_bytes ? at - row_bytes : 0;
    while (run_first <= at + row_bytes && run_first < length) {
        uint64_t run_end = run_first;
        while (run_end < length && run_end - run_first <= reach + row_bytes &&
               bytes[run_end] == 0) {
            ++run_end;
        }
        if (run_end - run_first >= row_bytes && run_end > at) {
            return run_end;
        }
        run_first = run_end + 1;
    }
    return at;
}

// The first byte of the run of zeros of at least a row that ends within a row of at, or at.
uint64_t start_of_margin(const uint8_t *bytes, uint64_t length, uint64_t at, uint64_t row_bytes,
                         uint64_t reach) {
    uint64_t run_end = std::min(length, at + row_bytes);
    while (run_end + row_bytes >= at && run_end > 0) {
        uint64_t run_first = run_end;
        while (run_first > 0 && run_end - run_first <= reach + row_bytes &&
               bytes[run_first - 1] == 0) {
            --run_first;
        }
        if (run_end - run_first >= row_bytes && run_first < at) {
            return run_first;
        }
        if (run_first == 0) {
            break;
        }
        run_end = run_first - 1;
    }
    return at;
}

// The end of the byte that holds the bit just before bit (bits counted from the file's start).
uint64_t bytes_to_bit(uint64_t bit) {
    return (bit + 7) / 8;
}

bool is_dark(const uint8_t *bytes, uint64_t first, uint64_t end) {
    const auto zeros = static_cast<uint64_t>(std::count(bytes + first, bytes + end, 0));
    return static_cast<double>(zeros) >= DARK_ROW_SHARE * static_cast<double>(end - first);
}

// The region between the runs of zeros [first, ...) before it and [..., last) after it (or
// the zeros it begins or ends with), both beside dark rows of it, when they do not make whole
// rows with it: padding lies beyond one of them. A dark sprite or frame sits about in the
// middle of its black, so the shorter run is taken for the picture's own margin, up to the
// data beside it, and the other margin for as deep, in whole rows from there.
ScanRegion with_mirrored_margin(const uint8_t *bytes, uint64_t length, const ScanRegion &region,
                                uint64_t first, uint64_t last) {
    const uint64_t row_bytes = uint64_t{region.width} * format_bits(region.format) / 8;
    uint64_t inked_first = first;
    while (inked_first < last && bytes[inked_first] == 0) {
        ++inked_first;
    }
    uint64_t inked_end = last;
    while (inked_end > inked_first && bytes[inked_end - 1] == 0) {
        --inked_end;
    }
    const uint64_t above = inked_first - first;
    const uint64_t below = last - inked_end;
    // The margin taken for the picture's own ends on the region's pixels.
    const uint64_t pixel_bytes = std::max<uint64_t>(1, format_bits(region.format) / 8);
    const uint64_t anchor = above <= below ? first : last;
    const uint64_t phase = anchor > region.offset ? anchor - region.offset : region.offset - anchor;
    if (inked_end <= inked_first || above < row_bytes || below < row_bytes ||
        phase % pixel_bytes != 0) {
        return region;
    }
    const uint64_t margin = std::min(above, below);
    const uint64_t span = inked_end - inked_first + 2 * margin;
    const uint64_t rows = (span + row_bytes / 2) / row_bytes;
    ScanRegion margined = region;
    margined.offset = above <= below ? first : last - std::min(last, rows * row_bytes);
    margined.rows = rows;
    margined.length = std::min<uint64_t>(rows * row_bytes, length - margined.offset);
    return margined;
}

// The region between the runs of zeros [before, ...) and [..., after) when one of them is
// longer than reach: that one is padding (an archive's, or a run of zeros in other data), and
// the other, beside a dark row of the region as the padding is, the picture's own margin, as
// deep on the padding's side (with_mirrored_margin). As it is otherwise.
ScanRegion beside_long_padding(const uint8_t *bytes, uint64_t length, const ScanRegion &region,
                               uint64_t before, uint64_t after, uint64_t reach) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    const uint64_t row_bytes = row_bits / 8;
    const uint64_t end = std::min<uint64_t>(length, region.offset + region.rows * row_bytes);
    const bool long_before = region.offset - before > reach;
    const bool long_after = after - end > reach;
    if (long_before == long_after || row_bits % 8 != 0 || region.bit != 7 ||
        !is_dark(bytes, region.offset, std::min(end, region.offset + row_bytes)) ||
        !is_dark(bytes, std::max(region.offset, end - row_bytes), end)) {
        return region;
    }
    return with_mirrored_margin(bytes, length, region, long_before ? region.offset - reach : before,
                                long_after ? end + reach : after);
}

} // namespace

ScanRegion with_whole_black_rows(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t row_bits = uint64_t{region.width} * format_bits(region.format);
    if (row_bits / 8 < MIN_ROW_BYTES) {
        return region;
    }
    // Rows of bit-packed pixels may end within a byte, and the region begin within one: runs
    // of zeros are counted in a row's whole bytes, and whole rows in bits from the region's
    // first pixel (or from the first zero before it).
    const bool byte_rows = row_bits % 8 == 0 && region.bit == 7;
    const uint64_t row_bytes = row_bits / 8;
    const uint64_t first_bit = region.offset * 8 + (7 - region.bit);
    const uint64_t end =
        std::min<uint64_t>(length, bytes_to_bit(first_bit + region.rows * row_bits));
    const uint64_t reach = MAX_MARGIN_ROWS * row_bytes;
    uint64_t before = start_of_margin(bytes, length, region.offset, row_bytes, reach);
    uint64_t after = end_of_margin(bytes, length, end, row_bytes, reach);
    // A run of zeros longer than a margin is the archive's padding, which tells nothing of
    // where the picture's rows begin or end on that side: a dark picture takes as deep a
    // margin there as on the other, and any other has the run on the other side judged with
    // the region alone.
    const bool padded = region.offset - before > reach || after - end > reach;
    if (padded) {
        const ScanRegion mirrored =
            beside_long_padding(bytes, length, region, before, after, reach);
        if (mirrored.offset != region.offset || mirrored.length != region.length) {
            return mirrored;
        }
        before = region.offset - before > reach ? region.offset : before;
        after = after - end > reach ? end : after;
    }
    if (before == region.offset && after == end) {
        return with_margin_mirrored(bytes, length, region);
    }
    // Both margins, or else the one after it alone: the zeros before it may be the archive's
    // padding, which tells nothing of where the picture's rows begin there, and then make no
    // whole rows with it. The region's start is where its rows were found from; its end, which
    // the refinement puts early rather than late, is what a margin most often mends.
    const std::pair<uint64_t, uint64_t> spans[] = {{before, after}, {region.offset, after}};
    for (const auto &[first, last] : spans) {
        if (first == region.offset && last == end) {
            continue;
        }
        const uint64_t from_bit = first == region.offset ? first_bit : first * 8;
        const uint64_t span_bits = last * 8 - from_bit;
        const uint64_t rows = (span_bits + row_bits / 2) / row_bits;
        const uint64_t off_bits =
            std::max(rows * row_bits, span_bits) - std::min(rows * row_bits, span_bits);
        // A picture that fades into black where it has a margin (its row beside it dark) may
        // be a little further off whole rows, by the zeros that the data beyond begins with.
        const bool dark =
            (first == region.offset ||
             is_dark(bytes, region.offset, std::min(end, region.offset + row_bytes))) &&
            (last == end || is_dark(bytes, std::max(region.offset, end - row_bytes), end));
        // Rows that do not begin on whole bytes are found only up to their ink: a region of
        // them that ends (or begins) on dark rows has run into the zeros already, and where
        // they stop tells nothing of its rows.
        if (!byte_rows && dark) {
            continue;
        }
        if (off_bits <= 8 * (dark ? DARK_ROW_SLACK_BYTES : ROW_SLACK_BYTES)) {
            ScanRegion margined = region;
            margined.offset = first;
            margined.bit = first == region.offset ? region.bit : 7;
            margined.rows = rows;
            margined.length =
                std::min<uint64_t>(bytes_to_bit(from_bit + rows * row_bits), length) - first;
            return margined;
        }
        // Both runs, not whole rows, beside a dark picture: padding lies beyond one of them.
        if (byte_rows && dark && !padded && first == before && last == after) {
            const ScanRegion mirrored = with_mirrored_margin(bytes, length, region, first, last);
            if (mirrored.offset != region.offset || mirrored.length != region.length) {
                return mirrored;
            }
        }
    }
    return with_margin_mirrored(bytes, length, region);
}

std::vector<ScanRegion> with_whole_black_rows(const uint8_t *bytes, size_t length,
                                              const std::vector<ScanRegion> &regions) {
    std::vector<ScanRegion> margined = regions;
    for (size_t k = 0; k < regions.size(); ++k) {
        const ScanRegion wider = with_whole_black_rows(bytes, length, regions[k]);
        const bool clear_before =
            k == 0 || margined[k - 1].offset + margined[k - 1].length <= wider.offset;
        const bool clear_after =
            k + 1 == regions.size() || wider.offset + wider.length <= regions[k + 1].offset;
        if (clear_before && clear_after) {
            margined[k] = wider;
        }
    }
    return margined;
}
