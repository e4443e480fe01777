/*
 * Turns bytes into units that can be compared by index, whatever the format's pixel size. A stream
 * only points at the caller's bytes, which must outlive it, and the inline readers of the header
 * rely on the unit size and field table chosen here. Distances, zero tests and lag means then work
 * on unit indices alone.
 */
#include "scan/pixel_units.h"

#include <algorithm>

#include "render/pixel_formats.h"
#include "scan/scan_region.h"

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
                // Field 0 is the top bits: byte 0xB4 in format 1 gives 2, 3, 1, 0, and in format 3
                // gives 4, then 11.
                tables.table[format][byte][k] = static_cast<uint8_t>(
                    (byte >> (8 - bits[format] * (field + 1))) & ((1U << bits[format]) - 1));
            }
        }
    }
    return tables;
}

constexpr FieldTables FIELD_TABLES = make_field_tables();

} // namespace

UnitStream unit_stream(const uint8_t *bytes, size_t length, uint16_t format) {
    const unsigned bits = format_bits(format);
    UnitStream stream{bytes, 0, format,  bits < 8 ? bits : (bits == 16 ? 16U : 8U),
                      1,     0, nullptr, (format_codes[format] & FMT_RGB565) != 0};
    if (bits < 8) {
        stream.fields_log2 = bits == 1 ? 3 : (bits == 2 ? 2 : 1);
        // The format number indexes the table directly, so the formats below 8 bits must be 0 to
        // 3, in the order of the bit sizes above.
        stream.fields = FIELD_TABLES.table[format];
    }
    if (bits == 24 || bits == 32) {
        stream.units_per_pixel = bits / 8;
    }
    // Rounds down: 5 bytes of 16-bit words make 2 units, so no word is read past the end.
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

bool channel_byte_is_zero(const UnitStream &stream, size_t i) {
    // A channel byte of 0 is part of a zero pixel only when every byte within a pixel's reach
    // is 0 too: black with a fourth byte of 255 is a pixel, not padding.
    const size_t reach = stream.units_per_pixel - 1;
    // Clamped, as i - reach would wrap near the start; with 3 units a pixel, unit 10 looks at 8 to
    // 12.
    const size_t first = i > reach ? i - reach : 0;
    const size_t last = std::min(stream.count, i + reach + 1);
    for (size_t j = first; j < last; ++j) {
        if (stream.bytes[j] != 0) {
            return false;
        }
    }
    return true;
}

double mean_unit_lag(const UnitStream &stream, size_t lag, size_t samples) {
    if (stream.count <= lag) {
        return 0;
    }
    // At least 1 here, so the loop runs and count is never zero in the division.
    const size_t span = stream.count - lag;
    const size_t stride = sample_stride(span, samples);
    uint64_t total = 0;
    uint64_t count = 0;
    for (size_t i = 0; i < span; i += stride, ++count) {
        total += unit_distance(stream, i, i + lag);
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

UnitStream region_units(const uint8_t *bytes, size_t length, const ScanRegion &region) {
    const uint64_t skip = region.bit != 7 ? 1 : 0;
    const uint64_t end = std::min<uint64_t>(region.offset + region.length, length);
    // Held to end, so a region starting past the bytes gives an empty stream, not a wrapped
    // length.
    const uint64_t begin = std::min<uint64_t>(region.offset + skip, end);
    return unit_stream(bytes + begin, end - begin, region.format);
}
