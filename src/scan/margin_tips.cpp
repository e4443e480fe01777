/*
 * Checks the row's set units in turn, ending at the first with only zeros at its own and the
 * adjacent places of the nearer row.
 */
#include "scan/margin_tips.h"

#include <algorithm>

bool tips_carry_on(const UnitStream &stream, size_t first, size_t nearer, size_t row_units) {
    if (stream.unit_bits >= 8 || first + row_units > stream.count ||
        nearer + row_units > stream.count) {
        return true;
    }
    for (size_t x = 0; x < row_units; ++x) {
        if (unit_is_zero(stream, first + x)) {
            continue;
        }
        // Clipped to the row: of 8 units, x = 7 looks at places 6 and 7.
        const size_t from = x > 0 ? x - 1 : 0;
        const size_t to = std::min(row_units, x + 2);
        bool beside = false;
        for (size_t k = from; k < to && !beside; ++k) {
            beside = !unit_is_zero(stream, nearer + k);
        }
        if (!beside) {
            return false;
        }
    }
    return true;
}
