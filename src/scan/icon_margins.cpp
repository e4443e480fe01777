#include "scan/icon_margins.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "render/pixel_formats.h"
#include "scan/small_pictures.h"

namespace {

// The share of an icon's pixels that are of its background colour, at least: a busy one
// drawn over most of its square leaves a tenth or so of it plain.
constexpr double BACKGROUND_SHARE = 0.1;
// The share of the rows that must begin and end with the background at the shift chosen.
constexpr double MARGIN_ROW_SHARE = 0.75;
// Rows of an icon that need not begin and end with the background, in a row, at most; and
// the rows that do, at least, when the region holds data beside them.
constexpr uint64_t MAX_GAP_ROWS = 2;
constexpr uint64_t MIN_MARGIN_ROWS = 16;
// Rows taken in at either end, at most.
constexpr uint64_t MAX_MARGIN_ROWS = 16;

struct Rows {
    const uint8_t *bytes;
    uint64_t length;
    uint64_t pixel_bytes;
    uint64_t row_bytes;
    uint32_t background; // the pixel's bytes, the first in the low byte
};

uint32_t pixel_at(const uint8_t *bytes, uint64_t pixel_bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, pixel_bytes);
    return value;
}

// The colour most of the region's pixels have, and how many have it.
std::pair<uint32_t, uint64_t> commonest_pixel(const Rows &rows, uint64_t offset, uint64_t end) {
    std::map<uint32_t, uint64_t> counts;
    for (uint64_t at = offset; at + rows.pixel_bytes <= end; at += rows.pixel_bytes) {
        ++counts[pixel_at(rows.bytes + at, rows.pixel_bytes)];
    }
    std::pair<uint32_t, uint64_t> commonest{0, 0};
    for (const auto &[value, count] : counts) {
        if (count > commonest.second) {
            commonest = {value, count};
        }
    }
    return commonest;
}

// Whether the row from byte first begins and ends with the background colour.
bool has_margins(const Rows &rows, int64_t first) {
    if (first < 0 || static_cast<uint64_t>(first) + rows.row_bytes > rows.length) {
        return false;
    }
    const uint8_t *row = rows.bytes + first;
    return pixel_at(row, rows.pixel_bytes) == rows.background &&
           pixel_at(row + rows.row_bytes - rows.pixel_bytes, rows.pixel_bytes) == rows.background;
}

// Whether half the pixels of the row from byte first or more are of the background colour.
bool mostly_background(const Rows &rows, int64_t first) {
    if (first < 0 || static_cast<uint64_t>(first) + rows.row_bytes > rows.length) {
        return false;
    }
    uint64_t background = 0;
    for (uint64_t at = 0; at < rows.row_bytes; at += rows.pixel_bytes) {
        background += pixel_at(rows.bytes + first + at, rows.pixel_bytes) == rows.background;
    }
    return 2 * background * rows.pixel_bytes >= rows.row_bytes;
}

// How many of count rows from byte first begin and end with the background colour.
uint64_t rows_with_margins(const Rows &rows, int64_t first, uint64_t count) {
    uint64_t with = 0;
    for (uint64_t k = 0; k < count; ++k) {
        with += has_margins(rows, first + static_cast<int64_t>(k * rows.row_bytes)) ? 1 : 0;
    }
    return with;
}

// Where an icon's rows lie: the first byte and how many rows.
struct Placement {
    int64_t first;
    uint64_t rows;
};

// The count rows from byte first, moved there by shift pixels, less the row the shift moved
// them into beyond their end that way unless it begins and ends with the background too, and
// with the rows just before and after them that do, MAX_MARGIN_ROWS at most each way.
Placement with_margin_rows(const Rows &rows, int64_t first, uint64_t count, int64_t shift) {
    const auto row = static_cast<int64_t>(rows.row_bytes);
    Placement placed{first, count};
    if (shift < 0 && !has_margins(rows, first)) {
        placed.first += row;
        --placed.rows;
    } else if (shift > 0 && !has_margins(rows, first + static_cast<int64_t>(count - 1) * row)) {
        --placed.rows;
    }
    for (uint64_t k = 0; k < MAX_MARGIN_ROWS && has_margins(rows, placed.first - row); ++k) {
        placed.first -= row;
        ++placed.rows;
    }
    for (uint64_t k = 0; k < MAX_MARGIN_ROWS &&
                         has_margins(rows, placed.first + static_cast<int64_t>(placed.rows) * row);
         ++k) {
        ++placed.rows;
    }
    return placed;
}

// Whether the row from byte first holds no pixel of the background colour; false for a row
// that is not all within the bytes.
bool without_background(const Rows &rows, int64_t first) {
    if (first < 0 || static_cast<uint64_t>(first) + rows.row_bytes > rows.length) {
        return false;
    }
    for (uint64_t at = 0; at < rows.row_bytes; at += rows.pixel_bytes) {
        if (pixel_at(rows.bytes + first + at, rows.pixel_bytes) == rows.background) {
            return false;
        }
    }
    return true;
}

// Whether the rows of outer beyond those of inner hold no pixel of the background colour.
bool only_other_data_beside(const Rows &rows, const Placement &outer, const Placement &inner) {
    const auto row = static_cast<int64_t>(rows.row_bytes);
    const int64_t inner_end = inner.first + static_cast<int64_t>(inner.rows) * row;
    for (uint64_t k = 0; k < outer.rows; ++k) {
        const int64_t first = outer.first + static_cast<int64_t>(k) * row;
        if ((first < inner.first || first >= inner_end) && !without_background(rows, first)) {
            return false;
        }
    }
    return true;
}

// The longest run of the rows of placed that begin and end with the background, across gaps
// of up to MAX_GAP_ROWS rows that do not (an icon's shadow or a drawing that reaches its
// edge on a row or two).
Placement longest_margin_run(const Rows &rows, const Placement &placed) {
    const auto row = static_cast<int64_t>(rows.row_bytes);
    Placement longest{placed.first, 0};
    uint64_t run_first = 0;
    uint64_t last_with = 0;
    bool open = false;
    for (uint64_t k = 0; k < placed.rows; ++k) {
        if (!has_margins(rows, placed.first + static_cast<int64_t>(k) * row)) {
            continue;
        }
        if (!open || k - last_with > MAX_GAP_ROWS + 1) {
            run_first = k;
            open = true;
        }
        last_with = k;
        if (k + 1 - run_first > longest.rows) {
            longest = {placed.first + static_cast<int64_t>(run_first) * row, k + 1 - run_first};
        }
    }
    return longest;
}

// Where the region's rows lie by its margins (with_icon_margins); false when it has none.
bool margins_of(const uint8_t *bytes, size_t length, const ScanRegion &region, Placement &placed) {
    const unsigned bits = format_bits(region.format);
    if (!is_icon_shaped(region.format, region.width, region.rows) || bits % 8 != 0 ||
        region.bit != 7) {
        return false;
    }
    Rows rows{bytes, length, bits / 8, uint64_t{region.width} * (bits / 8), 0};
    const uint64_t region_rows = (region.length + rows.row_bytes - 1) / rows.row_bytes;
    const uint64_t end = std::min<uint64_t>(length, region.offset + region_rows * rows.row_bytes);
    const auto [background, count] = commonest_pixel(rows, region.offset, end);
    const uint64_t pixels = (end - region.offset) / rows.pixel_bytes;
    if (background == 0 ||
        static_cast<double>(count) < BACKGROUND_SHARE * static_cast<double>(pixels)) {
        return false;
    }
    rows.background = background;
    // The shift of whole pixels, up to half a row either way, at which the most rows begin
    // and end with the background, the rows beside the region that do so taken in (a margin a
    // pixel wider on one side than the other does so a pixel off on most rows, but not on an
    // icon's busy top or foot rows); the nearest of those that tie.
    const auto offset = static_cast<int64_t>(region.offset);
    const auto half = static_cast<int64_t>(region.width / 2);
    const auto pixel = static_cast<int64_t>(rows.pixel_bytes);
    placed = {offset, region_rows};
    uint64_t best = 0;
    for (int64_t distance = 0; distance <= half; ++distance) {
        for (const int64_t shift : {-distance, distance}) {
            const Placement one =
                with_margin_rows(rows, offset + shift * pixel, region_rows, shift);
            const uint64_t with = rows_with_margins(rows, one.first, one.rows);
            if (with > best) {
                best = with;
                placed = one;
            }
        }
    }
    if (static_cast<double>(best) < MARGIN_ROW_SHARE * static_cast<double>(placed.rows)) {
        // The region may have run on from the icon over the data beside it (a table of
        // numbers that rise by a few each row matches one row on): the icon's rows are then
        // the run of those that have margins, when the rest hold no pixel of its colour.
        const Placement run = longest_margin_run(rows, placed);
        if (!only_other_data_beside(rows, placed, run)) {
            return false;
        }
        placed = run;
        best = rows_with_margins(rows, placed.first, placed.rows);
        if (best < MIN_MARGIN_ROWS ||
            static_cast<double>(best) < MARGIN_ROW_SHARE * static_cast<double>(placed.rows)) {
            return false;
        }
    }
    // An icon's top or foot is mostly its background; rows that begin and end inside a large
    // plain part of a drawing (a sprite's fill, its rows read half a row off) are not.
    const auto row = static_cast<int64_t>(rows.row_bytes);
    if (!mostly_background(rows, placed.first) &&
        !mostly_background(rows, placed.first + static_cast<int64_t>(placed.rows - 1) * row)) {
        return false;
    }
    // Its rows at either end without margins are data beside it when they hold no pixel of
    // its colour either.
    while (placed.rows > 0 && !has_margins(rows, placed.first) &&
           without_background(rows, placed.first)) {
        placed.first += row;
        --placed.rows;
    }
    while (placed.rows > 0 &&
           !has_margins(rows, placed.first + static_cast<int64_t>(placed.rows - 1) * row) &&
           without_background(rows, placed.first + static_cast<int64_t>(placed.rows - 1) * row)) {
        --placed.rows;
    }
    return placed.rows > 0;
}

} // namespace

bool has_icon_margins(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    Placement placed{0, 0};
    return margins_of(bytes, length, region, placed);
}

ScanRegion with_icon_margins(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    Placement placed{0, 0};
    if (!margins_of(bytes, length, region, placed)) {
        return region;
    }
    const uint64_t row_bytes = uint64_t{region.width} * (format_bits(region.format) / 8);
    // A region that ended in a part row at the end of the bytes keeps its whole rows only.
    const auto first = static_cast<uint64_t>(placed.first);
    const uint64_t rows = std::min<uint64_t>(placed.rows, (length - first) / row_bytes);
    if (rows == 0) {
        return region;
    }
    ScanRegion margined = region;
    margined.offset = first;
    margined.rows = rows;
    margined.length = rows * row_bytes;
    return margined;
}
