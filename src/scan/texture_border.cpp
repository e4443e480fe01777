#include "scan/texture_border.h"

#include <algorithm>
#include <array>

#include "render/pixel_formats.h"
#include "scan/pixel_units.h"

namespace {

// Rows taken in at either end, at most: more that read alike do not show where it ends.
constexpr uint64_t MAX_BORDER_ROWS = 32;
// Rows of zeros beyond them taken in, at most, and how far from whole rows the zeros may end.
constexpr uint64_t MAX_ZERO_ROWS = 4;
// A value is rare in the region when this share of its pixels or fewer hold it, and a row is
// unlike it when more than this share of its pixels do.
constexpr double RARE_SHARE = 0.01;
constexpr double RARE_ROW_SHARE = 0.05;
// How much rougher along itself than the region's roughest row a row of it may be.
constexpr double ACROSS_SLACK = 1.1;
// Regions whose rows match one row on at least this well are no textures: their rows are
// alike enough that the refinement found their edges.
constexpr double MAX_SCORE = 0.65;
// Rows at either end of a region of so many rows that its measures leave out.
constexpr uint64_t TRIM_ROWS = 2;
constexpr uint64_t MIN_TRIMMED_ROWS = 12;
// Rows of the region looked at for its measures, at most (every so many of a large one).
constexpr uint64_t PROFILE_ROWS = 256;

// The units of a row: the first, and how many.
struct Rows {
    const UnitStream &stream;
    size_t row_units;
};

struct RowLook {
    bool zero;
    double across; // mean difference of its pixels from their left neighbours, in levels
    size_t rare;   // pixels of the region's rare values
};

RowLook look_at_row(const Rows &rows, size_t first, uint32_t rare_values) {
    RowLook look{true, 0, 0};
    size_t changes = 0;
    unsigned before = narrow_field(rows.stream, first);
    for (size_t i = first; i < first + rows.row_units; ++i) {
        const unsigned value = narrow_field(rows.stream, i);
        look.zero = look.zero && value == 0;
        changes += i > first ? unit_difference(value, before) : 0;
        look.rare += (rare_values >> value) & 1U;
        before = value;
    }
    look.across = static_cast<double>(changes) / static_cast<double>(rows.row_units - 1);
    return look;
}

// What the rows of the region are like: the values it hardly holds, and how rough along
// itself its roughest row is.
struct Profile {
    uint32_t rare_values;
    double max_across;
};

Profile profile_of(const Rows &rows, size_t first, uint64_t region_rows) {
    std::array<uint64_t, 16> counts{};
    uint64_t total = 0;
    double max_across = 0;
    const uint64_t stride = std::max<uint64_t>(1, region_rows / PROFILE_ROWS);
    // Its first and last rows may hold data beside the picture when it is a row off.
    const uint64_t trim = region_rows >= MIN_TRIMMED_ROWS ? TRIM_ROWS : 0;
    for (uint64_t r = trim; r + trim < region_rows; r += stride) {
        const size_t row = first + r * rows.row_units;
        for (size_t i = row; i < row + rows.row_units; ++i) {
            ++counts[narrow_field(rows.stream, i)];
        }
        total += rows.row_units;
        const RowLook look = look_at_row(rows, row, 0);
        if (!look.zero) {
            max_across = std::max(max_across, look.across);
        }
    }
    uint32_t rare = 0;
    const unsigned values = 1U << rows.stream.unit_bits;
    for (unsigned v = 0; v < values; ++v) {
        if (static_cast<double>(counts[v]) <= RARE_SHARE * static_cast<double>(total)) {
            rare |= 1U << v;
        }
    }
    return {rare, max_across};
}

enum class Stop { ALIKE, UNLIKE, ZEROS, END };

Stop classify(const Rows &rows, const Profile &profile, size_t first) {
    const RowLook look = look_at_row(rows, first, profile.rare_values);
    if (look.zero) {
        return Stop::ZEROS;
    }
    const bool like =
        look.across <= ACROSS_SLACK * profile.max_across &&
        static_cast<double>(look.rare) <= RARE_ROW_SHARE * static_cast<double>(rows.row_units);
    return like ? Stop::ALIKE : Stop::UNLIKE;
}

bool bit_at(const uint8_t *bytes, uint64_t bit) {
    return ((bytes[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
}

// Whole rows of zeros from the bit edge on (forward) or before it: how many, when the zeros
// end within the slack of a whole number of rows, at most MAX_ZERO_ROWS; 0 otherwise.
uint64_t zero_rows(const uint8_t *bytes, size_t length, uint64_t edge, uint64_t row_bits,
                   bool forward) {
    const uint64_t cap = (MAX_ZERO_ROWS + 1) * row_bits;
    uint64_t zeros = 0;
    if (forward) {
        while (zeros < cap && edge + zeros < uint64_t{length} * 8 && !bit_at(bytes, edge + zeros)) {
            ++zeros;
        }
    } else {
        while (zeros < cap && zeros < edge && !bit_at(bytes, edge - zeros - 1)) {
            ++zeros;
        }
    }
    const uint64_t rows = (zeros + row_bits / 2) / row_bits;
    return rows <= MAX_ZERO_ROWS ? rows : 0;
}

// Rows taken in on one side: from the row from unit `from` on, step rows apart (up or down),
// `room` rows of them within the units looked at.
uint64_t border_rows(const Rows &rows, const Profile &profile, size_t from, bool up, uint64_t room,
                     Stop &stop) {
    for (uint64_t k = 0; k < MAX_BORDER_ROWS; ++k) {
        if (k == room) {
            stop = Stop::END;
            return k;
        }
        const size_t row = up ? from - (k + 1) * rows.row_units : from + k * rows.row_units;
        stop = classify(rows, profile, row);
        if (stop != Stop::ALIKE) {
            return k;
        }
    }
    stop = Stop::ALIKE;
    return 0; // no end in sight: the rows beside it do not tell
}

} // namespace

ScanRegion with_texture_border(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const unsigned bits = format_bits(region.format);
    const uint64_t row_bits = uint64_t{region.width} * bits;
    if (bits > 4 || region.score >= MAX_SCORE || region.rows < 2 || row_bits < 16) {
        return region;
    }
    const uint64_t look_rows = MAX_BORDER_ROWS + 1;
    const uint64_t origin = region.offset * 8 + 7 - region.bit;
    const uint64_t end_bit = origin + region.rows * row_bits;
    if (end_bit > uint64_t{length} * 8) {
        return region;
    }
    const uint64_t rows_before = std::min(look_rows, origin / row_bits);
    const uint64_t rows_after = std::min(look_rows, (uint64_t{length} * 8 - end_bit) / row_bits);
    const uint64_t low = origin - rows_before * row_bits;
    const uint64_t base = low / 8;
    const uint64_t high_byte = (end_bit + rows_after * row_bits + 7) / 8;
    const UnitStream stream = unit_stream(bytes + base, high_byte - base, region.format);
    const Rows rows{stream, static_cast<size_t>(row_bits / bits)};
    const size_t first_unit = (origin - base * 8) / bits;
    const size_t end_unit = first_unit + region.rows * rows.row_units;
    if (end_unit + rows_after * rows.row_units > stream.count) {
        return region;
    }
    const Profile profile = profile_of(rows, first_unit, region.rows);
    Stop stop_before = Stop::ALIKE;
    Stop stop_after = Stop::ALIKE;
    // A region that begins or ends with a row of zeros has its black top or foot there already:
    // what lies beyond it is not the border of its rows.
    const bool zero_top = look_at_row(rows, first_unit, 0).zero;
    const bool zero_foot = look_at_row(rows, end_unit - rows.row_units, 0).zero;
    uint64_t before =
        zero_top ? 0 : border_rows(rows, profile, first_unit, true, rows_before, stop_before);
    uint64_t after =
        zero_foot ? 0 : border_rows(rows, profile, end_unit, false, rows_after, stop_after);
    if (before > 0 && stop_before == Stop::ZEROS) {
        before += zero_rows(bytes, length, origin - before * row_bits, row_bits, false);
    }
    if (after > 0 && stop_after == Stop::ZEROS) {
        after += zero_rows(bytes, length, end_bit + after * row_bits, row_bits, true);
    }
    if (before == 0 && after == 0) {
        return region;
    }
    const uint64_t first_bit = origin - before * row_bits;
    ScanRegion wider = region;
    wider.offset = first_bit / 8;
    wider.bit = static_cast<uint8_t>(7 - first_bit % 8);
    wider.rows = region.rows + before + after;
    wider.length =
        std::min<uint64_t>((first_bit % 8 + wider.rows * row_bits + 7) / 8, length - wider.offset);
    return wider;
}
