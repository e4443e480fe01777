/*
 * Reads a window of bytes as units, looks for one run of rows in it at the given width, measures
 * that run and accepts it only if it passes every test of place, shape, zeros, lag and score.
 */
#include "scan/icon_beside_run.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/part_rows.h"
#include "scan/small_pictures.h"

namespace {

// An icon's bytes are zeros at most this often: a table of records padded with zeros lines up
// in rows of its records at an icon's width too.
constexpr double MAX_ZERO_SHARE = 0.5;

double zero_share(const uint8_t *bytes, uint64_t count) {
    const auto zeros = std::count(bytes, bytes + count, uint8_t{0});
    // No bytes count as all zeros, so an empty run fails the MAX_ZERO_SHARE test.
    return count > 0 ? static_cast<double>(zeros) / static_cast<double>(count) : 1.0;
}

} // namespace

bool icon_beside_run(const uint8_t *bytes, ByteSpan window, ByteSpan stretch, uint16_t format,
                     uint32_t width, double base_score, double max_lag_contrast, OwnRun &run) {
    // A reversed window would wrap to a huge length in the subtraction below.
    if (window.end <= window.begin) {
        return false;
    }
    const UnitStream stream = unit_stream(bytes + window.begin, window.end - window.begin, format);
    const size_t row_units = size_t{width} * format_bits(format) / stream.unit_bits;
    RefinedRegion icon = find_region(stream, 0, stream.count, row_units);
    if (icon.unit_count == 0) {
        return false;
    }
    measure_region(stream, row_units, icon);
    // Units count from the window's start: unit 3 of 16 bits lies 6 bytes past window.begin.
    const uint64_t first = window.begin + icon.first_unit * stream.unit_bits / 8;
    const uint64_t end = first + icon.unit_count * stream.unit_bits / 8;
    const uint64_t rows = rows_of_units(icon.unit_count, row_units, stream.unit_bits);
    // Ends are exclusive: for a stretch from 100, a run ending at 100 fails, one ending at 101
    // overlaps.
    if (first >= stretch.end || end <= stretch.begin || !is_icon_shaped(format, width, rows) ||
        zero_share(bytes + first, end - first) > MAX_ZERO_SHARE ||
        icon.lag_contrast > max_lag_contrast ||
        icon.score < least_reading_score(format, width, rows, base_score)) {
        return false;
    }
    // Written only on success; the stream goes along because the icon's units index into it.
    run = {stream, icon};
    return true;
}
