#include "scan/last_row_end.h"

namespace {

// A unit carries on from the unit a row back when it differs from it by less than this share
// of what unrelated units differ by.
constexpr double CARRYING_SHARE = 0.5;

// Whether unit i is 0 itself, whatever the other bytes of its pixel: a channel byte beside a
// run of padding tells no colour either.
bool is_zero_unit(const UnitStream &stream, size_t i) {
    return stream.unit_bits == 8 ? stream.bytes[i] == 0 : unit_is_zero(stream, i);
}

// What unit i gains as part of the row whose unit above it is other.
double carrying_gain(const UnitStream &stream, size_t i, size_t other, double unrelated) {
    if (is_zero_unit(stream, i) || is_zero_unit(stream, other)) {
        return 0.0;
    }
    return CARRYING_SHARE * unrelated - static_cast<double>(unit_distance(stream, i, other));
}

} // namespace

size_t last_row_end(const UnitStream &stream, size_t row_units, double unrelated, size_t region_end,
                    size_t end) {
    if (stream.unit_bits < 8 || region_end < row_units || region_end + row_units > end) {
        return region_end;
    }
    double sum = 0;
    double best = 0;
    size_t best_end = region_end;
    for (size_t i = region_end; i + 1 < region_end + row_units; ++i) {
        sum += carrying_gain(stream, i, i - row_units, unrelated);
        if (sum > best) {
            best = sum;
            best_end = i + 1;
        }
    }
    return best_end;
}
