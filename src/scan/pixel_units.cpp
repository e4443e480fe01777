#include "scan/pixel_units.h"

#include <algorithm>

#include "render/pixel_formats.h"

namespace {

// The fields of every byte value for each narrow format, in the viewer's reading order.
struct FieldTables {
    uint8_t table[4][256][8];
};

constexpr FieldTables make_field_tables() {
    FieldTables tables{};
    const unsigned bits[4] = {1, 2, 4, 4};
    for (unsigned format = 0; format < 4; ++format) {
        const unsigned per_byte = 8 / bits[format];
        for (unsigned byte = 0; byte < 256; ++byte) {
            for (unsigned k = 0; k < per_byte; ++k) {
                // The swapped-nibble format reads the low nibble first.
                const unsigned field = format == 3 ? per_byte - 1 - k : k;
                tables.table[format][byte][k] = static_cast<uint8_t>(
                    (byte >> (8 - bits[format] * (field + 1))) & ((1U << bits[format]) - 1));
            }
        }
    }
    return tables;
}

constexpr FieldTables FIELD_TABLES = make_field_tables();

} // namespace

unsigned word_distance(const UnitStream &stream, size_t i, size_t j) {
    const unsigned a = stream.bytes[2 * i] | (unsigned{stream.bytes[2 * i + 1]} << 8);
    const unsigned b = stream.bytes[2 * j] | (unsigned{stream.bytes[2 * j + 1]} << 8);
    const bool rgb565 = (format_codes[stream.format] & FMT_RGB565) != 0;
    const unsigned red_shift = rgb565 ? 11 : 10;
    const unsigned green_mask = rgb565 ? 63 : 31;
    return unit_difference((a >> red_shift) & 31, (b >> red_shift) & 31) +
           unit_difference((a >> 5) & green_mask, (b >> 5) & green_mask) +
           unit_difference(a & 31, b & 31);
}

UnitStream unit_stream(const uint8_t *bytes, size_t length, uint16_t format) {
    const unsigned bits = format_bits(format);
    UnitStream stream{bytes, 0, format, bits < 8 ? bits : (bits == 16 ? 16U : 8U), 1, 0, nullptr};
    if (bits < 8) {
        stream.fields_log2 = bits == 1 ? 3 : (bits == 2 ? 2 : 1);
        stream.fields = FIELD_TABLES.table[format];
    }
    if (bits == 24 || bits == 32) {
        stream.units_per_pixel = bits / 8;
    }
    stream.count = length * 8 / stream.unit_bits;
    return stream;
}

unsigned unit_distance_max(const UnitStream &stream) {
    switch (stream.unit_bits) {
    case 8:
        return 255;
    case 16:
        return (format_codes[stream.format] & FMT_RGB565) != 0 ? 31 + 63 + 31 : 3 * 31;
    default:
        return (1U << stream.unit_bits) - 1;
    }
}

bool unit_is_zero(const UnitStream &stream, size_t i) {
    switch (stream.unit_bits) {
    case 8: {
        // A channel byte of 0 is part of a zero pixel only when every byte within a pixel's
        // reach is 0 too: black with a fourth byte of 255 is a pixel, not padding.
        const size_t reach = stream.units_per_pixel - 1;
        const size_t first = i > reach ? i - reach : 0;
        const size_t last = std::min(stream.count, i + reach + 1);
        for (size_t j = first; j < last; ++j) {
            if (stream.bytes[j] != 0) {
                return false;
            }
        }
        return true;
    }
    case 16:
        return stream.bytes[2 * i] == 0 && stream.bytes[2 * i + 1] == 0;
    default:
        return narrow_field(stream, i) == 0;
    }
}
