#include "scan/icon_beside_run.h"

#include "render/pixel_formats.h"
#include "scan/part_rows.h"
#include "scan/small_pictures.h"

bool icon_beside_run(const uint8_t *bytes, ByteSpan window, ByteSpan stretch, uint16_t format,
                     uint32_t width, double base_score, double max_lag_contrast, OwnRun &run) {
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
    const uint64_t first = window.begin + icon.first_unit * stream.unit_bits / 8;
    const uint64_t end = first + icon.unit_count * stream.unit_bits / 8;
    const uint64_t rows = rows_of_units(icon.unit_count, row_units, stream.unit_bits);
    if (first >= stretch.end || end <= stretch.begin || !is_icon_shaped(format, width, rows) ||
        icon.lag_contrast > max_lag_contrast ||
        icon.score < least_reading_score(format, width, rows, base_score)) {
        return false;
    }
    run = {stream, icon};
    return true;
}
