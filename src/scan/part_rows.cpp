#include "scan/part_rows.h"

namespace {

// A part row of less than 1 / PART_ROW_SHARE of a row is left out in pixels narrower than a byte.
constexpr size_t PART_ROW_SHARE = 64;

} // namespace

uint64_t rows_of_units(size_t unit_count, size_t row_units, unsigned unit_bits) {
    if (row_units == 0) {
        return 0;
    }
    const uint64_t whole = unit_count / row_units;
    const size_t part = unit_count % row_units;
    const bool few_small_pixels = unit_bits < 8 && whole > 0 && part * PART_ROW_SHARE < row_units;
    return whole + (part > 0 && !few_small_pixels ? 1 : 0);
}
