/*
 * Trims a region's trailing zero units, provided a full row of zeros follows its end.
 */
#include "scan/zero_tail.h"

size_t without_zero_tail(const UnitStream &stream, size_t row_units, size_t first, size_t end) {
    if (stream.unit_bits >= 8 || end <= first || end + row_units > stream.count) {
        return end;
    }
    for (size_t i = end; i < end + row_units; ++i) {
        if (!unit_is_zero(stream, i)) {
            return end;
        }
    }
    size_t last = end;
    while (last > first && unit_is_zero(stream, last - 1)) {
        --last;
    }
    // An all-zero region keeps its end instead of becoming empty.
    return last > first ? last : end;
}
